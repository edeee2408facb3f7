# shape_store with its data words on the loop's own code page, right after
# the code, as a C program's data lands after its text: rounds of 100000
# passes. Prints the round's sum (3 * 100000) and the last word stored.
    .set noreorder
    .include "shape.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    la    $s6, data              # data beside the code
    li    $t0, 3
    sw    $t0, 0($s6)
    move  $s7, $zero
round:
    li    $t0, 100000
    move  $t2, $zero
loop:
    lw    $t1, 0($s6)
    addu  $t2, $t2, $t1
    xor   $t3, $t2, $t0
    sll   $t4, $t3, 3
    sw    $t4, 4($s6)
    addiu $t0, $t0, -1
    bne   $t0, $zero, loop
    sltiu $t3, $t4, 100          # delay slot
    lw    $s0, 4($s6)
    shape_report fmt, $t2, $s0
    b     round
    nop

fmt:
    .asciz "shape_store_beside: %08x %08x\n"
    .align 2
data:
    .word 0, 0
