# Polls the pad on port 1 with a 9-byte exchange (0x01 0x42 and seven zeros)
# through the SIO0 registers and stores each reply byte at 0x80100000 onward;
# 0x600D at 0x800FFFFC when done. An analog pad answers ID, 0x5A, two button
# bytes and four stick bytes; a neGcon answers its twist and I, II, L.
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
    li    $s4, 9
send:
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
    bnez  $s4, send
    nop
    sh    $zero, 0x104A($s0)   # deselect

    li    $t1, 0x600D
    lui   $t2, 0x8010
    sw    $t1, -4($t2)
    jr    $s3
    nop

    .data
pad_poll:
    .byte 0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
