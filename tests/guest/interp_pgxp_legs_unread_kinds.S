# Timer 2 interrupts landing in legs whose steps into a register make kinds
# no step reads before a plain step (SLTIU, SLTU) writes it again, the
# register's values and kinds made from a count, an accumulator and a mask
# (as a generated program's search loop does); one leg's such steps read a
# register the leg writes later, and in each leg a shift of 0 the steady
# steps stop before lands among them once a count (past its ninth step).
# Each outer pass runs the count from 0 up by 3 to 30, for each row of a
# table of seeds (the accumulator, the mask); the registers land at
# 0x80110800 on, eight words a row, as the row ends; the handler saves
# three of them at each interrupt as a system's handler saves the registers
# it finds.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 9001

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 3
    addu  $t1, $t1, $s5
    lw    $a1, 0($t1)            # the accumulator's start
    lw    $a2, 4($t1)            # the mask, past 16 bits
    move  $a3, $zero
    move  $t5, $zero
    li    $t1, 30
    li    $s2, 1500
outer:
    move  $v1, $zero
    andi  $a0, $s2, 0xFF
    b     first
    move  $t7, $a0
again:
    lui   $v0, 0x1234            # kinds no step reads: the SLTIU writes it again
    and   $v0, $v0, $v1          # of a register the leg writes past the SLTIU
    sltiu $t4, $v1, 27           # 0 past the count's ninth step
    sll   $t9, $t4, 2            # a shift of 0 the steady steps stop before
    ori   $v0, $v0, 0x8000
    sltiu $v0, $v0, 10
    xori  $v0, $v0, 1
    addiu $t6, $a0, -1
    addiu $v1, $v1, 3
    lui   $v0, 0x1234            # kinds the copy reads: both halves
    ori   $v0, $v0, 0x5678
    move  $t5, $v0
    beq   $v1, $t1, done
    andi  $a0, $t6, 0xFF
first:
    xori  $v0, $v1, 0xC7
    or    $a1, $a1, $v0
    xor   $v0, $a2, $a1          # kinds no step reads: the SLTIU writes it again
    sltiu $v0, $v0, 1
    subu  $v0, $v0, $v1          # and these: the SLTU does
    ori   $v0, $v0, 1
    sltiu $t4, $v1, 25
    sll   $t9, $t4, 3            # a shift of 0 past the ninth step
    addiu $t5, $t5, -1
    andi  $v0, $v0, 0xFFFF
    or    $t5, $a3, $t5
    sltu  $v0, $v0, $a2
    bnez  $v0, again             # always: the mask is past 16 bits
    andi  $a3, $t5, 0xFFFF
    b     again
    nop
done:
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    sll   $t1, $s4, 5
    addu  $t1, $t1, $s3
    sw    $v0, 0x800($t1)
    sw    $a1, 0x804($t1)
    sw    $a3, 0x808($t1)
    sw    $t5, 0x80C($t1)
    sw    $a0, 0x810($t1)
    sw    $t9, 0x814($t1)
    sw    $t7, 0x818($t1)
    addiu $s4, $s4, 1
    li    $t1, 3
    bne   $s4, $t1, row
    nop

    timer2_irq_stop

# The seeds: the accumulator's start and the mask, a row each.
table:
    .word 0x00000001, 0x00012345
    .word 0x7FFF0000, 0x00FF0000
    .word 0x00000000, 0x80010000

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves three of the registers (at
# 0x80001000, 0x80001400 and 0x80001800 on, by interrupt) as a system's
# handler saves the registers it finds.
    epc_ring_handler handler, $v0, $a1, $t5
