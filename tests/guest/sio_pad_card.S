# Polls the pad, then writes and reads back memory-card sector 7, byte by byte
# through the SIO0 registers with the port's real timing. Every reply byte is
# stored at 0x80100000 onward; 0x600D at 0x800FFFFC when done.
    .set noreorder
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
    jr    $s3
    nop

# Sends $s4 bytes from $s2, logging each reply at $s1.
send_all:
    lbu   $t1, 0($s2)
    nop
    sb    $t1, 0x1040($s0)
1:  lhu   $t2, 0x1044($s0)     # wait until the reply byte arrived
    nop
    andi  $t2, $t2, 2
    beqz  $t2, 1b
    nop
    lbu   $t2, 0x1040($s0)
    nop
    sb    $t2, 0($s1)
    lhu   $t3, 0x104A($s0)     # acknowledge
    nop
    ori   $t3, $t3, 0x10
    sh    $t3, 0x104A($s0)
    xori  $t3, $t3, 0x10
    sh    $t3, 0x104A($s0)
    addiu $s1, $s1, 1
    addiu $s2, $s2, 1
    addiu $s4, $s4, -1
    bnez  $s4, send_all
    nop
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
