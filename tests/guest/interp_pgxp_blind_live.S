# Loops on themselves that count a byte of a word whose shadow is live, as
# interp_pgxp_blind_bytes's counts do (an LBU, an AND with a mask from a
# compare, an ADDIU, the AND again and an SB back: no kind a pass makes is
# read but to make another), under timer 2 interrupts. Each pass of an
# outer loop of 300 first stores a word of precise halves (0x80010008, its
# shadow seeded) over two words, then counts byte 0 of the first down from
# the word's own low byte, byte 2 of the second from a start the outer loop
# stores, then byte 1 of the first from another, each to its first 0, the
# first two passes also storing r0 over a zero byte of the word's other
# half; it loads both words back and stores them, their shadows with them,
# into one of 64 pairs at 0x80110800. Then a last count of byte 1 of
# another copy of the word at 0x80110028, which nothing loads back. The
# handler logs the counts' registers and copies both words (their shadows
# as the interrupt found them) into one of 64 rows at 0x80110400, stores
# the precise word over the second again, then counts and logs each EPC as
# interp_block_irq's does. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    b     1f
    nop
    .word 0x00350064             # at 0x80010008: the precise word
1:  lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own
    sh    $zero, 0x30($s3)
    lhu   $v1, 0x30($s3)         # the mask, from a compare
    nop
    sltiu $v1, $v1, 2
    xori  $v1, $v1, 1
    addiu $v1, $v1, -101
    sll   $v1, $v1, 24
    sra   $v1, $v1, 24
    lui   $s5, 0x8001

    timer2_irq_start 2345

    li    $s4, 300
outer:
    lw    $t5, 8($s5)            # the precise word
    nop
    sw    $t5, 0x20($s3)
    sw    $t5, 0x24($s3)
low:
    lbu   $v0, 0x20($s3)         # byte 0, from the word's own
    nop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    sb    $zero, 0x23($s3)       # the byte the word holds
    bne   $v0, $zero, low
    sb    $v0, 0x20($s3)         # slot
    andi  $t0, $s4, 0x7F
    sb    $t0, 0x26($s3)
high:
    lbu   $a0, 0x26($s3)         # byte 2 of the other word
    nop
    and   $a0, $v1, $a0
    addiu $a0, $a0, -3
    and   $a0, $v1, $a0
    sb    $zero, 0x25($s3)       # the byte the word holds
    bne   $a0, $zero, high
    sb    $a0, 0x26($s3)         # slot
    andi  $t0, $s4, 0xFF
    sb    $t0, 0x21($s3)
mid:
    lbu   $v0, 0x21($s3)         # byte 1 of the first
    nop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    bne   $v0, $zero, mid
    sb    $v0, 0x21($s3)         # slot
    lw    $t6, 0x20($s3)         # both words back
    lw    $t7, 0x24($s3)
    andi  $t1, $s4, 0x3F
    sll   $t1, $t1, 3
    addu  $t1, $t1, $s3
    sw    $t6, 0x800($t1)
    sw    $t7, 0x804($t1)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    sw    $t5, 0x28($s3)         # a last count that nothing loads back
    li    $t0, 100
    sb    $t0, 0x29($s3)
last:
    lbu   $v0, 0x29($s3)
    nop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    bne   $v0, $zero, last
    sb    $v0, 0x29($s3)         # slot
    sw    $t6, 0($s3)
    sw    $t7, 4($s3)
    sw    $v1, 12($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 4
    addu  $k0, $k0, $k1
    sw    $v0, 0x400($k0)        # the counts as the interrupt found them
    sw    $a0, 0x404($k0)
    lw    $k1, 0x20($s3)         # and the counted words, their shadows
    nop
    sw    $k1, 0x408($k0)
    lw    $k1, 0x24($s3)
    nop
    sw    $k1, 0x40C($k0)
    lui   $k1, 0x8001            # the precise word over the second again
    lw    $k1, 8($k1)
    nop
    j     ring_handler
    sw    $k1, 0x24($s3)         # slot
    epc_ring_handler ring_handler
