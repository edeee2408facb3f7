# Rounds that read root counter 0, count a register down by one from 400 to
# zero (as a driver's wait follows a poll) and then poll the counter until
# its bit 11 turns, among timer 2 interrupts: 1500 rounds, a few frames. The handler at 0x80000080 counts entries
# at 0x80000100 and logs each EPC in a ring at 0x80000200. Results at
# 0x80110000: +0 the sum of the counter's reads, +4 the last read.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own, away from the code
    move  $s4, $zero
    li    $s5, 1500
    move  $s6, $zero             # bit 11 as the last poll left it
    sh    $zero, 0x1104($s0)     # counter 0: free run, system clock
    timer2_irq_start 0x3456

round:
    lhu   $t1, 0x1100($s0)
    li    $t7, 400
    addu  $s4, $s4, $t1
wait:
    bne   $t7, $zero, wait
    addiu $t7, $t7, -1
poll:
    lhu   $t2, 0x1100($s0)
    nop
    andi  $t2, $t2, 0x800
    beq   $t2, $s6, poll
    nop
    move  $s6, $t2
    addiu $s5, $s5, -1
    bne   $s5, $zero, round
    nop
    sw    $s4, 0($s3)
    sw    $t1, 4($s3)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
