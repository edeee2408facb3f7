# A loop whose code is larger than the instruction cache (thrash.inc), so
# every pass misses in every block, run in rounds of 10 passes; prints the
# first round's t8 and the last word stored.
    .set noreorder
    .include "shape.inc"
    .include "thrash.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $zero
    .irp r, $t1, $t2, $t3, $t4, $t5, $t6, $t7, $t8, $t9
    move  \r, $zero
    .endr
    la    $s3, data
round:
    li    $s2, 10
    thrash_passes
    lw    $s0, 4($s3)
    shape_report fmt, $t8, $s0
    b     round
    nop

    thrash_leaf_code

fmt:
    .asciz "shape_thrash: %08x %08x\n"
    .align 4
data:
    .word 0x12345677, 0, 0, 0
