# Calls B0 function 0x3D (putchar) the way programs reach the kernel. On a blank
# ROM nothing copied a kernel to RAM, so the vector is empty and the run stops.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    li    $a0, 0x41
    li    $t2, 0xB0
    jalr  $t2
    li    $t1, 0x3D
    jr    $zero
    nop
