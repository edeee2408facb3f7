# A ring of four legs as csmith's 64-bit countdowns leave them: the first
# loads a pointer and the two words of a count through it, masks them,
# works out the borrow, stores the count back through the pointer loaded
# again, its low word one down, and a sum of it and a LUI through another
# loaded pointer (registers the lap writes), then a register no step of
# the lap writes into eight words and r0 through another base; the second
# takes the count down in registers, the third leaves the ring where it
# reaches 0, the fourth reads the handler's count of timer 2 interrupts
# (at 0x80000100), going on to the branch back alone until it is eight
# past the one the row began at. For each row of a table (the stored
# register's start: a LUI's precise halves, a loaded word's shadow or the
# table's, 16-bit; the sum's pointer: a word of its own, or one of the
# eight, which its store then meets before the register's store) the ring
# runs, each row's registers and words then stored at 0x80110800 on,
# sixteen words a row; the ring's words are at 0x80110010 on. The handler
# logs the words of the meeting and of the sum as it finds them, then each
# EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s3, rows
    la    $s4, rows_end
    addiu $t2, $s6, 0x40         # the base of the zero's store
    li    $t9, -1                # the low word's mask
    li    $t6, 0x7FFFFFFF
    sw    $t6, 0x4C($s6)         # the high word's mask
    timer2_irq_start 0x1234

row:
    lw    $a0, 0($s3)            # the register stored into the eight words
    lw    $t3, 4($s3)            # 0: the table's shadow, 1: a word's, 2: a LUI's
    lw    $t6, 8($s3)            # the count's pointer
    lw    $t0, 12($s3)           # the sum's
    nop
    sw    $t0, 0x50($s6)
    li    $t0, 2
    beq   $t3, $t0, 2f
    li    $t0, 1
    bne   $t3, $t0, 1f
    nop
    sw    $a0, 0x60($s6)
    b     1f
    lw    $a0, 0x60($s6)
2:  lui   $a0, 0xEF2A
    ori   $a0, $a0, 0xAEB1
1:  sw    $t6, 0x48($s6)
    lui   $t7, 0x4000            # (past 16 bits: no scalar in its kind)
    sw    $t7, 0x70($s6)         # the count: low, high
    li    $t7, 3
    sw    $t7, 0x74($s6)
    lw    $s2, 0x100($s1)
    nop
    addiu $s2, $s2, 8            # each count the ring sees: a lap's at least

top:
    lw    $a1, 0x48($s6)
    lw    $t6, 0x4C($s6)
    lw    $a3, 4($a1)
    lw    $a1, 0($a1)
    and   $a3, $a3, $t6
    lui   $t6, 0x8000
    and   $t6, $a3, $t6
    and   $a1, $a1, $t9
    xor   $t6, $t6, $a3
    sltu  $t7, $zero, $a1
    addiu $t6, $t6, -1
    addu  $t6, $t7, $t6
    addiu $v0, $a1, -1
    lui   $t8, 0x0001
    addu  $t8, $t8, $v0          # a LUI's sum with the count: its kind carries a scalar
    lw    $s7, 0x48($s6)
    and   $t6, $t6, $a3
    sw    $v0, 0($s7)            # the count back, through the pointer, its low word down
    sw    $a3, 4($s7)
    lw    $t0, 0x50($s6)         # the sum's pointer
    nop
    sw    $t8, 0($t0)
    sw    $a0, 0x10($s6)         # the eight words
    sw    $a0, 0x14($s6)
    sw    $a0, 0x18($s6)
    sw    $a0, 0x1C($s6)
    sw    $a0, 0x20($s6)
    sw    $a0, 0x24($s6)
    sw    $a0, 0x28($s6)
    sw    $a0, 0x2C($s6)
    sw    $zero, 0x1C($t2)
    bltz  $t6, skip
    addiu $v1, $a3, -1
down:
    move  $a1, $v0
    addu  $a3, $t7, $v1
skip:
    or    $a1, $a1, $a3
    beqz  $a1, out
    nop
count:
    lw    $t5, 0x100($s1)
    nop
    bne   $t5, $s2, back
    lui   $t3, 0x8001
    b     out
    nop
back:
    b     top
    li    $t4, 1

out:
    sw    $a0, 0($s5)
    sw    $a1, 4($s5)
    sw    $a3, 8($s5)
    sw    $t6, 12($s5)
    sw    $t7, 16($s5)
    sw    $v0, 20($s5)
    sw    $v1, 24($s5)
    lw    $t0, 0x10($s6)
    lw    $t1, 0x2C($s6)
    sw    $t0, 28($s5)
    sw    $t1, 32($s5)
    lw    $t0, 0x70($s6)
    lw    $t1, 0x74($s6)
    sw    $t0, 36($s5)
    sw    $t1, 40($s5)
    lw    $t0, 0x5C($s6)
    nop
    sw    $t0, 44($s5)
    addiu $s3, $s3, 16
    bne   $s3, $s4, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    .align 2
rows:
    .word 0, 2, 0x80110070, 0x80110030
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110030
    .word 0x00007FFE, 0, 0x80110070, 0x80110030
    .word 0, 2, 0x80110070, 0x80110020
    .word 0x00001234, 1, 0x80110070, 0x80110020
    .word 0xFFFFFFFE, 0, 0x80110070, 0x80110030
rows_end:

    handler_vector               # copied to 0x80000080
handler:
    # The words the lap's sum and count go to, as the interrupt finds them,
    # from 0x80110900 on by entry.
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 0x1F
    sll   $k0, $k0, 3
    lui   $k1, 0x8011
    addu  $k0, $k0, $k1
    lw    $k1, 0x20($k1)
    nop
    sw    $k1, 0x900($k0)
    lui   $k1, 0x8011
    lw    $k1, 0x30($k1)
    nop
    sw    $k1, 0x904($k0)
    epc_ring_handler handler_epc
