# Prints one line through the expansion-port TTY and returns to address 0. A
# mod's derived disc changes the text, so a run shows which disc booted.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0xBF80
    la    $t1, text
1:  lbu   $t2, 0($t1)
    addiu $t1, $t1, 1
    beqz  $t2, 2f
    nop
    sb    $t2, 0x2023($t0)
    b     1b
    nop
2:  jr    $zero
    nop
text:
    .asciiz "mod probe: stock disc\n"
