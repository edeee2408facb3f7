# Getstat rounds as a driver makes them (cd_record.inc: the command, its flag
# polled, the response drained, the acknowledge, the index port stored in the
# return's delay slot), 400 of them, with the drive's interrupts enabled.
# Results at 0x80100000: +0 the rounds made, +4 the last round's interrupt
# type, +8 the sum of the status bytes, +0x10 the last record (type, length,
# bytes).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra             # the calls below take $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8010
    li    $s2, 400
    move  $s3, $zero
    li    $t1, 1               # index 1: the interrupt enable
    sb    $t1, 0x1800($s0)
    li    $t1, 0x1F
    sb    $t1, 0x1802($s0)
round:
    addiu $s4, $s1, 0x10
    li    $a0, 0x01            # Getstat
    jal   record_cmd
    nop
    lbu   $t1, 0x12($s1)       # status byte
    addiu $s2, $s2, -1
    addu  $s3, $s3, $t1
    bnez  $s2, round
    sw    $s3, 8($s1)
    lbu   $t1, 0x10($s1)
    sw    $t1, 4($s1)
    li    $t1, 400
    sw    $t1, 0($s1)
    move  $ra, $s7
done:
    b     done
    nop

    .include "cd_record.inc"
