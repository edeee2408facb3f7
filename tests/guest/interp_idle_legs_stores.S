# A loop counting up to 29 that loads three words and stores them into three
# others each pass, the block its count runs out in going back to a word
# before its head (which sets the count again), and a back block to the head
# counting the laps, 40000 of them under timer 2 interrupts: with idle skip
# on, the notes' windows leave the chain at any lap, so a run of the legs
# may begin on the one that leaves them. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 40000

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    li    $t2, 0x1234
    sw    $t2, 0x40($s3)
    sw    $t2, 0x44($s3)
    sw    $t2, 0x48($s3)
    li    $t5, 29
    li    $s4, 400000
reset:
    mult  $t5, $t5               # keeps this block out of the legs
    move  $v0, $zero
head:
    lw    $t1, 0x40($s3)
    lw    $t0, 0x44($s3)
    lw    $a3, 0x48($s3)
    addiu $v0, $v0, 1
    sw    $t1, 0x10($s3)
    sw    $t0, 0x14($s3)
    sw    $a3, 0x18($s3)
    beq   $v0, $t5, reset
    sw    $t1, 0x1C($s3)         # slot
    addiu $s4, $s4, -1
    bne   $s4, $zero, head
    nop
    sw    $v0, 12($s3)
    move  $ra, $s7
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
