# A copy loop of four word loads and four word stores a pass: rounds that
# copy 16 KB from 0x80110000 to 0x80120000. The source's word k is
# k * 0x9E3779B9; prints the sum and the xor of the copy's words.
    .set noreorder
    .include "shape.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s5, 0x8011            # source
    lui   $s6, 0x8012            # destination
    li    $t5, 0x9E3779B9
    move  $t6, $zero
    move  $a0, $s5
    li    $t0, 4096
fill:
    sw    $t6, 0($a0)
    addu  $t6, $t6, $t5
    addiu $t0, $t0, -1
    bne   $t0, $zero, fill
    addiu $a0, $a0, 4            # delay slot
    move  $s7, $zero
round:
    move  $a0, $s5
    move  $a1, $s6
    li    $t0, 1024
copy:
    lw    $t1, 0($a0)
    lw    $t2, 4($a0)
    lw    $t3, 8($a0)
    lw    $t4, 12($a0)
    sw    $t1, 0($a1)
    sw    $t2, 4($a1)
    sw    $t3, 8($a1)
    sw    $t4, 12($a1)
    addiu $a0, $a0, 16
    addiu $t0, $t0, -1
    bne   $t0, $zero, copy
    addiu $a1, $a1, 16           # delay slot
    bne   $s7, $zero, round      # the sums only after the first round
    nop
    move  $s0, $zero             # sum
    move  $s1, $zero             # xor
    move  $a1, $s6
    li    $t0, 4096
sum:
    lw    $t1, 0($a1)
    addiu $t0, $t0, -1
    addu  $s0, $s0, $t1
    xor   $s1, $s1, $t1
    bne   $t0, $zero, sum
    addiu $a1, $a1, 4            # delay slot
    shape_report fmt, $s0, $s1
    b     round
    nop

fmt:
    .asciz "shape_copy: %08x %08x\n"
