# A loop longer than a block: an if/else on the count's low bit (its
# successor changes, so its blocks run linked), then 80 plain steps the
# decoder cuts into blocks of 32, each falling into the next, and the loop's
# branch; 3000 passes. Timer 2 interrupts land among them (the handler at
# 0x80000080 counts entries at 0x80000100 and logs each EPC in a ring at
# 0x80000200). The sums end at 0x80110000 and 0x80110008. Then waits over
# two blocks, one falling into the other, that idle skip takes.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    lui   $s3, 0x8011
    li    $t0, 7
    sw    $t0, 4($s3)

    timer2_irq_start 997

    li    $s2, 3000
    move  $t1, $zero
    move  $t2, $zero
    move  $t3, $zero
    move  $t7, $zero
    move  $t9, $zero
loop:
    andi  $t0, $s2, 1
    beq   $t0, $zero, even
    addiu $t9, $t9, 1            # delay slot
    b     join
    xor   $t1, $t1, $s2          # delay slot
even:
    addu  $t1, $t1, $s2
join:
    .rept 10
    addu  $t2, $t2, $t1
    xor   $t3, $t3, $t2
    sll   $t4, $t3, 2
    srl   $t5, $t2, 3
    subu  $t6, $t4, $t5
    addu  $t7, $t7, $t6
    sw    $t7, 0($s3)
    lw    $t8, 4($s3)
    .endr
    addu  $t9, $t9, $t8
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    sw    $t9, 8($s3)            # delay slot

    # Waits longer than a block for 160 more interrupts: 36 steps that leave
    # their registers as they found them fall into the load of the handler's
    # count and the branch back while it stands.
    li    $t0, 160
next:
    lw    $t8, 0x100($s1)
wait:
    .rept 36
    addu  $t4, $t5, $t6
    .endr
    lw    $t1, 0x100($s1)
    beq   $t1, $t8, wait
    nop
    addiu $t0, $t0, -1
    bne   $t0, $zero, next
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
