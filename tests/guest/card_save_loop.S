# Writes memory-card sectors 16-31 of the card in slot 1 over and over
# through the SIO0 registers, polling the status halfword between bytes as a
# save routine does, with interrupts off so that the kernel's pad poll keeps
# off the port; prints once that it has begun.
    .set noreorder
    .include "psx.inc"
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin card_save_loop
    mfc0  $t0, $12               # interrupts off
    li    $t1, -2
    and   $t0, $t0, $t1
    mtc0  $t0, $12
    nop
    li    $s5, 16                # sector
sector:
    la    $s2, card_write
    sb    $s5, 5($s2)            # LSB of the sector
    sb    $s5, 134($s2)          # checksum: MSB ^ LSB ^ (128 x 0x5A) = LSB
    lui   $s1, 0x8010            # reply log
    li    $t1, 0x1003            # TX enable, select, ACK interrupt enable
    sh    $t1, 0x104A($s0)
    li    $s4, 138
    jal   send_all
    nop
    sh    $zero, 0x104A($s0)
    addiu $s5, $s5, 1
    andi  $s5, $s5, 15
    b     sector
    ori   $s5, $s5, 16

# Sends $s4 bytes from $s2, logging each reply at $s1.
send_all:
    sio0_send_bytes send_all
    jr    $ra
    nop

    .data
card_write:
    .byte 0x81, 0x57, 0x00, 0x00, 0x00, 0x10
    .fill 128, 1, 0x5A
    .byte 0x10
    .byte 0x00, 0x00, 0x00
