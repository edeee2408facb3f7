# Starts the pads with B 15h (OutdatedPadInitAndStart) on a word at 0x80100000
# and, whenever it or B 16h (OutdatedPadGetButtons) changes, prints both with
# A 3Fh: "pad word %08x buttons %08x". The first line comes before any VBlank,
# with the word as the program left it (0x5A5A5A5A).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    li    $t0, 0x5A5A5A5A        # the program's until the first VBlank
    sw    $t0, 0($s0)
    li    $a0, 0x20000001
    move  $a1, $s0
    li    $t1, 0x15              # OutdatedPadInitAndStart(type, dest)
    jal   0xB0
    nop
    li    $s1, -1                # nothing printed yet
    li    $s2, -1
1:  li    $t1, 0x16              # OutdatedPadGetButtons
    jal   0xB0
    nop
    lw    $t0, 0($s0)
    move  $s3, $v0
    bne   $t0, $s1, 2f
    nop
    beq   $s3, $s2, 1b
    nop
2:  move  $s1, $t0
    move  $s2, $s3
    la    $a0, fmt
    move  $a1, $s1
    move  $a2, $s2
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
    b     1b
    nop
fmt:
    .asciz "pad word %08x buttons %08x\n"
