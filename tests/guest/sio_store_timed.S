# Writes memory-card sectors 16 and 17 through the SIO0 registers as a save
# routine does, with the port's stores timed against root counter 0: after
# each reply it acknowledges, stores the control halfword again a few times
# and reads the counter, so each store's count shows in the counter's value.
# Results at 0x80100000: +0 done marker 0x600D, +4 the sum of the counter's
# values, +8 the reply bytes' sum, +12 the status polls made; the replies go
# to 0x80101000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    move  $s3, $ra
    move  $s6, $zero             # counter sum
    move  $s7, $zero             # reply sum
    move  $t8, $zero             # polls
    lui   $s1, 0x8010
    ori   $s1, $s1, 0x1000       # reply log
    li    $s5, 16                # sector
sector:
    la    $s2, card_write
    sb    $s5, 5($s2)            # LSB of the sector
    sb    $s5, 134($s2)          # checksum: MSB ^ LSB ^ (128 x 0x5A) = LSB
    li    $t1, 0x1003            # TX enable, select, ACK interrupt enable
    sh    $t1, 0x104A($s0)
    li    $s4, 138
byte:
    lbu   $t1, 0($s2)
    nop
    sb    $t1, 0x1040($s0)
reply:
    lhu   $t2, 0x1044($s0)
    addiu $t8, $t8, 1
    andi  $t2, $t2, 2
    beqz  $t2, reply
    nop
    lbu   $t2, 0x1040($s0)
    nop
    sb    $t2, 0($s1)
    addu  $s7, $s7, $t2
    lhu   $t3, 0x104A($s0)
    nop
    ori   $t3, $t3, 0x10         # acknowledge
    sh    $t3, 0x104A($s0)
    xori  $t3, $t3, 0x10
    li    $t6, 3
again:
    sh    $t3, 0x104A($s0)       # the same control again: moves nothing
    addiu $t6, $t6, -1
    bnez  $t6, again
    nop
    lhu   $t5, 0x1100($s0)       # root counter 0 (system clock)
    nop
    addu  $s6, $s6, $t5
    addiu $s1, $s1, 1
    addiu $s2, $s2, 1
    addiu $s4, $s4, -1
    bnez  $s4, byte
    nop
    sh    $zero, 0x104A($s0)
    addiu $s5, $s5, 1
    li    $t1, 18
    bne   $s5, $t1, sector
    nop
    lui   $t1, 0x8010
    sw    $s6, 4($t1)
    sw    $s7, 8($t1)
    sw    $t8, 12($t1)
    li    $t2, 0x600D
    sw    $t2, 0($t1)
    jr    $s3
    nop

    .data
card_write:
    .byte 0x81, 0x57, 0x00, 0x00, 0x00, 0x10
    .fill 128, 1, 0x5A
    .byte 0x10
    .byte 0x00, 0x00, 0x00
