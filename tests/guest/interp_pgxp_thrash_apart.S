# Timer 2 interrupts landing in a loop larger than the instruction cache
# (every block misses, so its blocks run on in linked runs, their kinds
# asked afresh) whose CPU-mode scalars go past 32 bits: accumulators with
# no precise half (a sum whose low halves carry) and with both (sums of
# upper halves alone), and fractions (shifts right of values with low bits
# set), summed with and subtracted from each other, from themselves and
# from registers of kinds their values decide, in either order; met by
# every bitwise step; shifted by constants and by registers' amounts (16
# among them); stored as words and halves and loaded back; read by a leaf
# the segments call. The handler logs each EPC as interp_block_irq's
# does; the words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"

# s3 the data; uses t0-t9, v0, v1, a0-a3, s4-s7 and ra.
    .macro apart_segment
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0          # no precise half: its low halves carry
    addu  $s4, $s4, $s5          # both halves: upper halves alone
    subu  $t2, $t0, $t1
    subu  $t3, $t1, $s4
    xor   $t4, $t1, $s2
    and   $t5, $s4, $t0
    or    $t6, $s4, $t1
    nor   $t7, $t3, $s4
    andi  $t8, $s4, 0xFFFF
    ori   $t9, $t1, 0x10
    xori  $v1, $s4, 0x8000
    addu  $a0, $s4, $s4          # both sources one register
    subu  $a1, $t3, $t3
    sw    $t3, 4($s3)
    sw    $s4, 8($s3)
    sh    $t1, 12($s3)
    lh    $a2, 10($s3)
    subu  $a3, $s4, $a2
    sra   $v0, $t1, 3            # a fraction's scalar
    addu  $s6, $s6, $v0
    jal   apart_leaf
    subu  $s7, $v0, $s6          # delay slot
    addu  $t1, $t1, $v0
    sltu  $t2, $t1, $s4
    addu  $s4, $s4, $t2
    lw    $t5, 4($s3)
    addu  $s6, $s6, $t5
    or    $t6, $t6, $a3
    addu  $t6, $t6, $t4
    sll   $t7, $t1, 2            # shifted: left (past 32 bits, no scalar)
    srl   $t8, $s6, 7            # right (a fraction's scalar)
    sra   $t9, $s4, 1
    andi  $a3, $t1, 15
    sllv  $t7, $t7, $a3          # by a register's amount under 16
    srlv  $t9, $t6, $a3
    srav  $v1, $s6, $a3
    ori   $a3, $zero, 16
    srav  $a1, $t1, $a3          # by 16: a half moved
    sllv  $a2, $s6, $a3
    addu  $t6, $t6, $t7
    subu  $s6, $s6, $t8
    addu  $t6, $t6, $t9
    subu  $s7, $v1, $s7
    xor   $t4, $a1, $a2
    .endm

    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    sw    $ra, 0x104($s1)         # s5 is the loop's
    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 0x12345677
    sw    $t0, 0($s3)
    li    $t1, 0x7FFFFFF0
    lui   $s4, 0x7FFF            # both halves precise, its value's scalar
    lui   $s5, 0x0001
    move  $s6, $zero
    li    $s2, 2000
pass:
    .rept 56
    apart_segment
    .endr
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    nop
    lw    $ra, 0x104($s1)
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

# The leaf: a sum of two scalars apart and a bitwise step of one.
apart_leaf:
    addu  $v0, $t1, $s4
    jr    $ra
    xor   $v0, $v0, $t4          # delay slot
