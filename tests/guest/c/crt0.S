# Start-up as SDK-built programs have it: it sets no stack (the header gives
# none; the loader's stays), clears the BSS, calls main and idles after it.
# The stack it was entered with is kept in start_sp for the program to show.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    la    $t0, __bss_start
    la    $t1, __bss_end
1:  beq   $t0, $t1, 2f
    nop
    sw    $zero, 0($t0)
    b     1b
    addiu $t0, $t0, 4
2:  la    $t0, start_sp
    sw    $sp, 0($t0)
    jal   main
    nop
3:  b     3b
    nop

    .bss
    .align 2
    .globl start_sp
start_sp:
    .space 4
