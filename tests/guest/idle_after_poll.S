# Each round polls I_STAT for VBlank (a device read every pass), sums in a
# loop whose registers keep moving (busy, never a wait) and then counts a
# register down in a loop that touches neither memory nor devices, as a game
# idles after its frame; after 8 rounds it prints the rounds, the last sum
# and the counter. The idle skip may jump the countdown, never the rest.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80            # I/O base
    move  $s1, $zero             # rounds
round:
    wait_vblank
    li    $t0, 3000
    move  $t4, $zero
busy:
    addu  $t4, $t4, $t0
    addiu $t0, $t0, -1
    bne   $t0, $zero, busy
    nop
    li    $t0, 40000
count:
    addiu $t0, $t0, -1
    bne   $t0, $zero, count
    nop
    addiu $s1, $s1, 1
    li    $t3, 8
    bne   $s1, $t3, round
    nop
    la    $a0, fmt
    move  $a1, $s1
    move  $a2, $t4
    move  $a3, $t0
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
1:  lw    $t2, 0x1070($s0)      # then polls for ever, which is never skipped
    b     1b
    nop

fmt:
    .asciz "idle_after_poll: rounds %d sum %d counter %d\n"
