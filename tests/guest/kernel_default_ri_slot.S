# A reserved word in the delay slot of a taken branch with no handler of the
# program's: the kernel's default entry names it with BD set and EPC at the
# branch.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    nop
    beq   $zero, $zero, 1f       # at 0x80010004
    .word 0x70000000             # primary opcode 0x1C
1:  b     1b
    nop
