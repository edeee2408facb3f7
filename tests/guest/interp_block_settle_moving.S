# Self-loops whose registers move on every pass, though no register's only
# write is an ADDIU onto itself: an XOR of a SUBU countdown into a register
# (register steps alone) and a sum of a RAM word (a load of one address,
# its base no step writes), with timer 2 interrupts landing among their
# passes. The handler at 0x80000080 counts entries at 0x80000100 and logs
# each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s4, 0x8011            # data on a page of its own, away from the code
    li    $t0, 0x9E3779B9
    sw    $t0, 0($s4)

    timer2_irq_start 0x2345

    li    $s2, 300000
    li    $s3, 1
    li    $t0, 0x13579BDF
xor_down:
    xor   $t0, $t0, $s2
    subu  $s2, $s2, $s3
    bne   $s2, $zero, xor_down
    or    $t1, $t1, $t0          # delay slot

    li    $s2, 200000
sum:
    lw    $t4, 0($s4)
    subu  $s2, $s2, $s3
    addu  $t5, $t5, $t4
    bne   $s2, $zero, sum
    xor   $t6, $t5, $s2          # delay slot

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
