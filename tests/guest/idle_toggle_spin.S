# Spins for ever flipping one register's low bit, as a generated C program's
# endless `for (;;) x ^= 1;` does: one register moves every pass, by +1 and -1
# in turn, so no pass repeats the last one, but every second pass leaves the
# registers as the pass two before did: a wait of two passes, which the idle
# skip jumps by an even number of them.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    la    $a0, msg
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
    li    $v0, 1
    move  $v1, $zero
1:  bnez  $v0, 1b
    xori  $v1, $v1, 1

    .data
msg:
    .asciz "idle_toggle_spin: spinning\n"
