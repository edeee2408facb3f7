# Uses the kernel a boot ROM provides: starts the pads with B 15h, waits until
# the VBlank handler reports a button held in its word (a bit at 1: pad 1 in
# the low half), then prints pad 1's held buttons with A 3Fh (printf) and
# B 3Fh (puts), and idles.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    sw    $zero, 0($s0)
    li    $a0, 0x20000001
    move  $a1, $s0
    li    $t1, 0x15            # OutdatedPadInitAndStart(type, dest)
    jal   0xB0
    nop
1:  lw    $t0, 0($s0)          # wait for a button: a bit at 1
    nop
    beqz  $t0, 1b
    nop
    la    $a0, fmt
    andi  $a1, $t0, 0xFFFF     # pad 1's held buttons
    la    $a2, word
    li    $a3, -5
    li    $t2, 0x5A            # fifth argument on the stack
    addiu $sp, $sp, -24
    sw    $t2, 16($sp)
    li    $t1, 0x3F
    jal   0xA0
    nop
    addiu $sp, $sp, 24
    la    $a0, line
    li    $t1, 0x3F            # puts
    jal   0xB0
    nop
2:  b     2b
    nop
fmt:
    .asciz "pad %04x %s %d %c\n"
line:
    .asciz "done\n"
word:
    .asciz "ok"
