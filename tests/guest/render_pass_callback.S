# Draw-callback bodies for render transactions. Each routine starts at a fixed
# offset from the load address (0x80010000) and ends in a branch to itself,
# which is where the caller stops the span.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
# +0x000: stores into RAM (word, half, byte) and the scratchpad.
    lui   $t0, 0x8002
    li    $t1, 0x600DF00D
    sw    $t1, 0x0000($t0)
    sh    $t1, 0x0010($t0)
    sb    $t1, 0x0021($t0)
    lui   $t2, 0x1F80
    sw    $t1, 0x0100($t2)
    sh    $t1, 0x03FE($t2)
1:  b     1b
    nop

    .org 0x100
# +0x100: a store into RAM, then a read of the CD-ROM status register, then a
# second store that must never happen.
    lui   $t0, 0x8002
    li    $t1, 0x11223344
    sw    $t1, 0x0040($t0)
    lui   $t2, 0x1F80
    lbu   $t3, 0x1800($t2)
    sw    $t1, 0x0044($t0)
1:  b     1b
    nop

    .org 0x200
# +0x200: stores into RAM forever; only the watchdog ends it.
    lui   $t0, 0x8002
    li    $t1, 0
2:  addiu $t1, $t1, 1
    sw    $t1, 0x0080($t0)
    b     2b
    nop
1:  b     1b
    nop

    .org 0x300
# +0x300: reads RAM and I_STAT, stores nothing.
    lui   $t0, 0x8002
    lw    $t1, 0x0000($t0)
    lui   $t2, 0x1F80
    lw    $t3, 0x1070($t2)
1:  b     1b
    nop
