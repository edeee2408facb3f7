# Executes a BREAK instruction: the run stops with a fatal halt naming it.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    nop
    break 0x12
    nop
1:  b     1b
    nop
