# The program's first word is one the interpreter does not run (an undefined
# COP0 operation): the run stops at the start of its first block and names it.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    .word 0x43E00000             # COP0 with bit 25 set, not RFE
    nop
1:  b     1b
    nop
