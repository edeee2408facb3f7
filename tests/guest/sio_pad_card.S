# Polls the pad, then writes and reads back memory-card sector 7, byte by byte
# through the SIO0 registers with the port's real timing. Every reply byte is
# stored at 0x80100000 onward; 0x600D at 0x800FFFFC when done. Called, it then
# returns; entered by a loader (no return address), it starts one more sector
# read, leaves that exchange open after four bytes and reads the port status
# for ever, so a debugger can look at a card transfer in progress.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8010          # reply log
    move  $s3, $ra

    li    $t1, 0x1003          # TX enable, select, ACK interrupt enable
    sh    $t1, 0x104A($s0)
    la    $s2, pad_poll
    li    $s4, 5
    jal   send_all
    nop
    sh    $zero, 0x104A($s0)   # deselect

    li    $t1, 0x1003
    sh    $t1, 0x104A($s0)
    la    $s2, card_write
    li    $s4, 138
    jal   send_all
    nop
    sh    $zero, 0x104A($s0)

    li    $t1, 0x1003
    sh    $t1, 0x104A($s0)
    la    $s2, card_read
    li    $s4, 140
    jal   send_all
    nop
    sh    $zero, 0x104A($s0)

    li    $t1, 0x600D
    lui   $t2, 0x8010
    sw    $t1, -4($t2)
    bnez  $s3, done
    nop

    li    $t1, 0x1003
    sh    $t1, 0x104A($s0)
    la    $s2, card_read
    li    $s4, 4
    jal   send_all
    nop
hold:
    lhu   $t3, 0x1044($s0)       # JOY_STAT, read for the debug server's polls
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    b     hold
    nop

done:
    jr    $s3
    nop

# Sends $s4 bytes from $s2, logging each reply at $s1.
send_all:
    sio0_send_bytes send_all
    jr    $ra
    nop

    .data
pad_poll:
    .byte 0x01, 0x42, 0x00, 0x00, 0x00
card_write:
    .byte 0x81, 0x57, 0x00, 0x00, 0x00, 0x07
    .fill 128, 1, 0x5A
    .byte 0x07 ^ 0x00            # checksum: MSB ^ LSB ^ (128 x 0x5A) = 0x07
    .byte 0x00, 0x00, 0x00
card_read:
    .byte 0x81, 0x52, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00
    .fill 130, 1, 0x00
