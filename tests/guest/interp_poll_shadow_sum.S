# Waits whose passes leave every register's value as they found it but
# not its shadow: each adds a register holding 0 with a precise shadow
# (loaded from 0x80110000, which the test seeds) into a sum, so the sum's
# value stays while its shadow grows by the 0's fraction every pass. First
# I_STAT is polled for timer 2's line with interrupts off (a device read
# every pass), then a RAM word the handler counts its entries in is waited
# on with timer 2 interrupts on. Each wait's sum is stored at 0x80110010
# on, with its shadow. The RAM wait ORs the 0 into another register too. The handler at 0x80000080 counts entries at
# 0x80000100 and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    lui   $s3, 0x8011
    lw    $t3, 0($s3)            # 0, its shadow precise
    li    $t5, 0x1234
    li    $t8, 0x5678
    addiu $s4, $s3, 0x10

    # Timer 2 raises its line at its target with the line masked.
    li    $t0, 0x3000
    sw    $t0, 0x1128($s0)
    li    $t0, 0x58
    sw    $t0, 0x1124($s0)
    sw    $zero, 0x1074($s0)
    sw    $zero, 0x1070($s0)
    li    $s2, 6
    li    $t6, -65               # acknowledges timer 2 only
poll:
    lw    $t2, 0x1070($s0)
    nop
    andi  $t2, $t2, 0x40
    beq   $t2, $zero, poll
    addu  $t5, $t5, $t3          # delay slot: the value stays, the shadow grows
    sw    $t6, 0x1070($s0)
    sw    $t5, 0($s4)
    addiu $s2, $s2, -1
    bne   $s2, $zero, poll
    addiu $s4, $s4, 4            # delay slot

    timer2_irq_start 0x2800
    li    $s2, 6
round:
    lw    $t7, 0x100($s1)
wait:
    lw    $t2, 0x100($s1)
    or    $t8, $t8, $t3          # the same, through a bitwise step
    beq   $t2, $t7, wait
    addu  $t5, $t5, $t3          # delay slot
    sw    $t5, 0($s4)
    addiu $s2, $s2, -1
    bne   $s2, $zero, round
    addiu $s4, $s4, 4            # delay slot

    move  $ra, $s6
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
