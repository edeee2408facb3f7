# Its header gives 0 as the stack base (see GuestPrograms.cmake): it runs on
# the stack the loader hands over, calls a function that keeps its return
# address and argument there, and prints the stack and the result. Words at
# 0x80100000: +0 sp at entry, +4 fp at entry, +8 the result (42), +12 done.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8010
    sw    $sp, 0($s1)
    sw    $fp, 4($s1)
    jal   twice
    li    $a0, 21
    sw    $v0, 8($s1)
    la    $a0, fmt
    lw    $a1, 0($s1)
    move  $a2, $v0
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
    li    $t0, 1
    sw    $t0, 12($s1)
1:  b     1b
    nop

twice:
    addiu $sp, $sp, -16
    sw    $ra, 12($sp)
    sw    $a0, 8($sp)
    lw    $t0, 8($sp)
    lw    $ra, 12($sp)
    addu  $v0, $t0, $t0
    jr    $ra
    addiu $sp, $sp, 16

fmt:
    .asciz "stack %08x twice 21 = %d\n"
