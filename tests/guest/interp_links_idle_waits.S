# Waits on themselves that store nothing, called in turn from an outer loop
# under timer 2 interrupts: a countdown by one of 3 passes, one of a length
# a table of four gives (40, 700, 2500, 90 passes) and one of 1500 passes
# of a register left as it was (its exit a word the handler sets every
# eighth entry). The outer loop logs each call's counts in one of 16 words
# and stores its own count, so that every wait begins afresh. The handler
# counts and logs each EPC as interp_block_irq's does. Results at
# 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 3001

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 40                # the table of lengths
    sw    $t0, 0x40($s3)
    li    $t0, 700
    sw    $t0, 0x44($s3)
    li    $t0, 2500
    sw    $t0, 0x48($s3)
    li    $t0, 90
    sw    $t0, 0x4C($s3)
    sw    $zero, 0x50($s3)       # the handler's stop
    move  $t3, $zero
    li    $s4, 600
outer:
    jal   short
    nop
    andi  $t1, $s4, 3            # the table's length
    sll   $t1, $t1, 2
    addu  $t1, $t1, $s3
    lw    $a0, 0x40($t1)
    jal   count
    nop
    addu  $t3, $t3, $v0
    andi  $t1, $s4, 7
    bne   $t1, $zero, 1f
    nop
    jal   still
    nop
    addu  $t3, $t3, $v1
1:  andi  $t1, $s4, 15           # the counts logged
    sll   $t1, $t1, 2
    addu  $t1, $t1, $s3
    sw    $t3, 0x80($t1)
    sw    $s4, 0($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    sw    $t3, 4($s3)
    sw    $v0, 8($s3)
    sw    $v1, 12($s3)
    move  $ra, $s7
    timer2_irq_stop

short:
    li    $v0, 3
1:  addiu $v0, $v0, -1
    bne   $v0, $zero, 1b
    nop
    jr    $ra
    nop

count:
    move  $v0, $a0
1:  addiu $v0, $v0, -1
    bne   $v0, $zero, 1b
    nop
    jr    $ra
    addiu $v0, $a0, 1            # slot

still:
1:  lw    $v1, 0x50($s3)         # the handler's stop
    nop
    beq   $v1, $zero, 1b
    nop
    jr    $ra
    sw    $zero, 0x50($s3)       # slot

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 7
    bne   $k0, $zero, ring_handler
    lui   $k1, 0x8011            # slot
    li    $k0, 1
    j     ring_handler
    sw    $k0, 0x50($k1)         # slot: the still wait's stop
    epc_ring_handler ring_handler
