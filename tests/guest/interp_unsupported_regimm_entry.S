# The program's first word is a REGIMM with rt 2 (no such operation): the run
# stops at the start of its first block and names it.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    .word 0x04020004             # REGIMM rt=2, offset 4
    nop
1:  b     1b
    nop
