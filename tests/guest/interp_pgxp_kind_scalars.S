# Timer 2 interrupts landing in loops whose sums and shifts of loaded
# halves carry scalars in their kinds (CPU mode), as a vertex transform's
# integer sums do: copies of them, a fraction shifted out of one, a load,
# a product and a GTE result written over registers that held one, and the
# registers stored as words and halves, and scalars left dead by kinds
# without one written over them. First two blocks a pass, then a self-loop
# of register steps alone inside an outer loop. The handler logs
# each EPC as interp_block_irq's does. The halves are at 0x80110000 on, the
# words the passes store at 0x80110040 on, the registers at the end at
# 0x80110080 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    mfc0  $t0, $12               # the GTE on, for the MFC2
    lui   $t1, 0x4000
    or    $t0, $t0, $t1
    mtc0  $t0, $12
    nop

    timer2_irq_start 1009

    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 0x123             # halves of precise integer shadows
    sh    $t0, 0($s3)
    li    $t0, -0x77
    sh    $t0, 2($s3)
    li    $t0, 0x1FF
    sh    $t0, 4($s3)
    li    $s2, 1500
pass:
    lh    $t0, 0($s3)
    lh    $t1, 2($s3)
    lh    $t2, 4($s3)
    sll   $t3, $t0, 3
    subu  $t3, $t3, $t0          # a scalar: the value itself
    sll   $t4, $t1, 5
    addu  $t4, $t4, $t3
    or    $t5, $t4, $zero        # a copy of it
    addu  $t6, $t5, $t2
    sra   $t7, $t6, 4            # a fraction
    sw    $t5, 0x40($s3)
    sw    $t7, 0x44($s3)
    sh    $t6, 0x48($s3)
    andi  $t8, $s2, 3
    bne   $t8, $zero, apart
    addiu $t9, $t4, 7            # delay slot: a sum from one
    lw    $t4, 0x50($s3)         # a load over it
    mult  $t0, $t1
    mflo  $t5                    # a product over the copy
    mfc2  $t3, $9                # a GTE register over another
    sw    $t4, 0x4C($s3)
apart:
    addu  $v0, $t5, $t9
    sll   $v1, $v0, 2
    subu  $v1, $v1, $t3
    sw    $v1, 0x54($s3)
    sh    $v0, 0x58($s3)
    addu  $a3, $t0, $t1          # a scalar, then a kind without one over it
    lui   $a3, 0x1234
    sll   $s5, $t2, 2            # the same, a bitwise step over it
    xor   $s5, $t0, $s3
    subu  $s7, $t1, $t0          # and one its own halves keep no scalar of
    sll   $s7, $s7, 20
    addiu $t0, $t0, 1            # the halves move on
    andi  $t0, $t0, 0x3FF
    sh    $t0, 0($s3)
    addiu $t2, $t2, -3
    sh    $t2, 4($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    nop

    li    $s4, 200
outer:
    lh    $a0, 0($s3)
    lh    $a1, 2($s3)
    li    $a2, 6
inner:
    sll   $a3, $a0, 2
    addu  $a3, $a3, $a1
    subu  $a0, $a3, $a0
    or    $v0, $a3, $zero
    sra   $v1, $a0, 3
    addiu $a2, $a2, -1
    bne   $a2, $zero, inner
    addu  $a1, $v0, $a2          # delay slot
    sw    $v0, 0x5C($s3)
    sw    $v1, 0x60($s3)
    sh    $a0, 0x64($s3)
    andi  $a0, $a0, 0x3FF
    sh    $a0, 0($s3)
    andi  $a1, $a1, 0x7FF
    sh    $a1, 2($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    addu  $a0, $a1, $a0          # the last scalar of a0 left dead by a LUI
    lui   $a0, 0x0F0F
    sw    $t3, 0x80($s3)         # the registers as the loops left them
    sw    $t4, 0x84($s3)
    sw    $t5, 0x88($s3)
    sw    $t6, 0x8C($s3)
    sw    $t7, 0x90($s3)
    sw    $t9, 0x94($s3)
    sw    $a3, 0x98($s3)
    sw    $v1, 0x9C($s3)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
