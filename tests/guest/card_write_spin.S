# Writes memory-card sector 7 (128 x 0x5A) of the card in slot 1 through the
# SIO0 registers, stores 0x600D at 0x800FFFFC, then loops forever: the card's
# file holds the sector before anything stops the program.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8010          # reply log

    li    $t1, 0x1003          # TX enable, select, ACK interrupt enable
    sh    $t1, 0x104A($s0)
    la    $s2, card_write
    li    $s4, 138
    jal   send_all
    nop
    sh    $zero, 0x104A($s0)

    li    $t1, 0x600D
    lui   $t2, 0x8010
    sw    $t1, -4($t2)
1:  b     1b
    nop

# Sends $s4 bytes from $s2, logging each reply at $s1.
send_all:
    sio0_send_bytes send_all
    jr    $ra
    nop

    .data
card_write:
    .byte 0x81, 0x57, 0x00, 0x00, 0x00, 0x07
    .fill 128, 1, 0x5A
    .byte 0x07 ^ 0x00            # checksum: MSB ^ LSB ^ (128 x 0x5A) = 0x07
    .byte 0x00, 0x00, 0x00
