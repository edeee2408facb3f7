# The program's first word has a reserved primary opcode (0x1C): the run stops
# at the start of its first block and names it.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    .word 0x70000000             # primary opcode 0x1C
    nop
1:  b     1b
    nop
