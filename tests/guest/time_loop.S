# Exact time: a counted loop of four passes inside one cache line.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    addiu $t0, $zero, 4
.Lloop:
    addiu $t0, $t0, -1
    bnez  $t0, .Lloop
    nop
    jr    $ra
    nop
