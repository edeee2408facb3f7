# Polls the pad on port 1 with a 9-byte exchange (0x01 0x42 and seven zeros)
# through the SIO0 registers and stores each reply byte at 0x80100000 onward;
# 0x600D at 0x800FFFFC when done. An analog pad answers ID, 0x5A, two button
# bytes and four stick bytes; a neGcon answers its twist and I, II, L.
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
    li    $s4, 9
send:
    sio0_send_bytes send
    sh    $zero, 0x104A($s0)   # deselect

    li    $t1, 0x600D
    lui   $t2, 0x8010
    sw    $t1, -4($t2)
    jr    $s3
    nop

    .data
pad_poll:
    .byte 0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
