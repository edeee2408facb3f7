# shape_call_jalr's loop calling through a two-entry function table, the
# entry chosen by the count's low bit: the JALR's target changes every pass.
# Both entries give the same words; 50000 passes a round, so it prints
# 3 * 50000 and ((150000 ^ 1) << 3).
    .set noreorder
    .include "shape.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s6, 0x8011
    li    $t0, 3
    sw    $t0, 0($s6)
    move  $s7, $zero
    la    $s5, table
round:
    li    $t0, 50000
    move  $t2, $zero
loop:
    lw    $t1, 0($s6)
    andi  $t5, $t0, 1
    sll   $t5, $t5, 2
    addu  $t5, $t5, $s5
    lw    $t6, 0($t5)
    addu  $t2, $t2, $t1
    jalr  $t6
    nop
    sw    $t4, 4($s6)
    addiu $t0, $t0, -1
    bne   $t0, $zero, loop
    sltiu $t3, $t4, 100          # delay slot
    lw    $s0, 4($s6)
    shape_report fmt, $t2, $s0
    b     round
    nop

even:
    xor   $t3, $t2, $t0
    jr    $ra
    sll   $t4, $t3, 3
odd:
    xor   $t3, $t0, $t2
    jr    $ra
    sll   $t4, $t3, 3

    .align 2
table:
    .word even, odd
fmt:
    .asciz "shape_jalr_table: %08x %08x\n"
