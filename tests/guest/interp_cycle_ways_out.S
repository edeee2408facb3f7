# Loops of a few blocks whose ways out are taken seldom, in rounds, with
# timer 2 interrupts landing among their passes: a call loop through JALR
# whose end calls the same leaf from a second site and comes back into the
# loop part-way (through the round's entry), and a two-block loop with a
# detour taken once every 1024 passes. The handler at 0x80000080 counts
# entries at 0x80000100 and logs each EPC in a ring at 0x80000200; the sums
# land at 0x80110010 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra               # the calls below take ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 0x2345

    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t0, 3
    sw    $t0, 0($s3)
    la    $s5, leaf
    move  $t7, $zero
    move  $t8, $zero
    li    $s4, 6
round:
    li    $t0, 6000
    move  $t2, $zero
call_loop:
    lw    $t1, 0($s3)
    jalr  $s5
    addu  $t2, $t2, $t1          # delay slot
    sw    $t4, 4($s3)
    addiu $t0, $t0, -1
    bne   $t0, $zero, call_loop
    sltiu $t3, $t4, 100          # delay slot
    lw    $t5, 4($s3)            # the loop's end: the leaf from a second site
    jalr  $s5
    addu  $t8, $t8, $t5          # delay slot
    addiu $s4, $s4, -1
    bne   $s4, $zero, round
    addu  $t8, $t8, $t2          # delay slot

    li    $s4, 6
round2:
    li    $t0, 6000
detour_loop:
    lw    $t1, 0($s3)
    addu  $t2, $t2, $t1
    andi  $t6, $t0, 1023
    bne   $t6, $zero, back
    xor   $t3, $t2, $t0          # delay slot
    addiu $t7, $t7, 1            # the detour
    b     back
    sw    $t7, 8($s3)            # delay slot
back:
    sll   $t4, $t3, 3
    sw    $t4, 12($s3)
    addiu $t0, $t0, -1
    bne   $t0, $zero, detour_loop
    sltiu $t3, $t4, 100          # delay slot
    addiu $s4, $s4, -1
    bne   $s4, $zero, round2
    addu  $t8, $t8, $t2          # delay slot

    sw    $t8, 16($s3)
    sw    $t7, 20($s3)
    move  $ra, $s6
    timer2_irq_stop

leaf:
    xor   $t3, $t2, $t0
    jr    $ra
    sll   $t4, $t3, 3            # delay slot

    handler_vector               # copied to 0x80000080

    epc_ring_handler
