# Returns to address 0 straight away: the program ends before any frame.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    jr    $zero
    nop
