# Exact time: a straight block of eight instructions across two cache lines.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    addiu $t0, $zero, 1
    addiu $t1, $zero, 2
    addu  $t2, $t0, $t1
    sll   $t3, $t2, 4
    or    $t4, $t3, $t0
    xor   $t5, $t4, $t1
    jr    $ra
    nop
