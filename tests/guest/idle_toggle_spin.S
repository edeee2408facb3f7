# Spins for ever flipping one register's low bit, as a generated C program's
# endless `for (;;) x ^= 1;` does: one register moves every pass, by +1 and -1
# in turn, so no pass repeats the last one's pattern and the idle skip never
# jumps it. Its observing must cost nothing: with and without the skip the
# spin runs at the same host cost.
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
