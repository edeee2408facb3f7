# Timer 2 interrupts landing in a self-loop whose bitwise steps take kinds
# the known bits of their sources decide: a counter XORed with a constant
# kept in a register, its sign taken by a mask a LUI made before the loop,
# XORed with the constant again (an overflow test's shape), stored, and an
# OR, an AND with r0 and an XORI of known bits beside them, the first two
# overwritten before the pass ends by kinds no constant moves. The constant
# is loaded from a table on each turn of an outer loop, so that the same
# steps meet other constants (0, 2, 0x10000 and 0x7FF00000: other kinds
# of the same steps) with the same kinds of registers. The handler logs
# each EPC as interp_block_irq's does; the words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, table
    lui   $a3, 0x8000            # the sign's mask
    li    $s4, 12
outer:
    lw    $a0, 0($s5)            # this turn's constant
    addiu $s5, $s5, 4
    li    $s2, 600
inner:
    addiu $t0, $t0, 7
    xor   $a1, $t0, $a0          # moves with the counter: a guard
    and   $v0, $a1, $a3          # the sign alone
    xor   $v0, $v0, $a0          # the constant's bits decide its kind
    sw    $v0, 4($s3)
    or    $t1, $v0, $a3
    sw    $t1, 12($s3)
    and   $t2, $t1, $zero
    xori  $t3, $t2, 0x1234
    srl   $v0, $t0, 3            # both again, of kinds no constant moves
    srl   $t1, $t0, 5
    addiu $s2, $s2, -1
    bne   $s2, $zero, inner
    sw    $a1, 8($s3)            # delay slot store
    sw    $t3, 16($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 2
table:
    .word 0, 2, 0x10000, 0x7FF00000, 2, 0x10000, 0, 2, 0x7FF00000, 0x10000, 0, 2
