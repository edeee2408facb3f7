# Timer 2 interrupts landing in a loop whose count's test is a block of its
# own before a body longer than a block: 32 steps the decoder cuts at the
# bound fall into the rest, which multiplies (a unit step before its last)
# and branches back to the test. The block with the multiply is never a
# leg, so the three make no ring. For each row of a table: the passes and
# the multiplier, which the handler moves every other entry. Each row's
# registers are stored at 0x80110800 on, eight words a row; the loop's
# words are at 0x80110020 on. The handler logs each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the words, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s7, rows
    la    $fp, rows_end
    timer2_irq_start 4001

row:
    lw    $s2, 0($s7)            # the passes
    lw    $t7, 4($s7)            # the multiplier
    li    $t0, 0x5A
    li    $t6, 0
    move  $v1, $zero
    b     loop
    nop
    .balign 64
loop:
    addiu $s2, $s2, -1
    beq   $s2, $zero, done
    nop
body:
    addu  $v1, $t0, $v1          # 1
    andi  $v1, $v1, 0xff
    sll   $a0, $v1, 2
    addu  $a0, $a0, $v1
    sw    $a0, 0x20($s6)         # 5
    xori  $a1, $a0, 0x4d
    srl   $a2, $a1, 1
    addu  $a2, $a2, $t0
    sw    $a2, 0x24($s6)
    or    $a3, $a2, $v1          # 10
    subu  $t1, $a3, $a0
    sll   $t1, $t1, 3
    addiu $t0, $t0, 3
    andi  $t0, $t0, 0x3ff
    sw    $t1, 0x28($s6)         # 15
    lw    $t2, 0x24($s6)
    addu  $t3, $t1, $a1
    sltu  $t4, $t3, $t2
    addu  $t6, $t6, $t4
    sw    $t6, 0x2c($s6)         # 20
    xor   $t5, $t3, $t2
    andi  $t5, $t5, 0xfff
    addu  $t8, $t5, $t1
    sw    $t8, 0x30($s6)
    sra   $t9, $t8, 2            # 25
    addu  $t9, $t9, $a3
    sw    $t9, 0x34($s6)
    subu  $a1, $t9, $t5
    andi  $a1, $a1, 0xffff
    or    $a2, $a1, $t4          # 30
    sw    $a2, 0x38($s6)
    lw    $t2, 0x34($s6)         # 32: the block's bound, a fall
    mult  $t2, $t7
    mflo  $t3
    addu  $v1, $v1, $t3
    sw    $t3, 0x3c($s6)
    b     loop
    sw    $v1, 0x40($s6)         # delay slot store
done:
    sw    $t0, 0($s5)
    sw    $t1, 4($s5)
    sw    $t3, 8($s5)
    sw    $t6, 12($s5)
    sw    $t7, 16($s5)
    sw    $t8, 20($s5)
    sw    $t9, 24($s5)
    sw    $v1, 28($s5)
    addiu $s7, $s7, 8
    bne   $s7, $fp, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # (the count of entries so far)
    nop
    andi  $k0, $k0, 1
    beq   $k0, $zero, log
    nop
    addiu $t7, $t7, 7            # the multiplier moved on
    epc_ring_handler name=log

    .balign 4
rows:                            # the passes, the multiplier
    .word 12000, 3
    .word 10000, 0x7FFF
    .word 12000, 0x10001
    .word 8000, -5
rows_end:
