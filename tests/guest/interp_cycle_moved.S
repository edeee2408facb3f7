# Loops of a few blocks, 16 passes a round, that run as cycles of legs,
# timer 2 interrupts landing among their passes, something each one's legs
# rest on moving every 128th pass: a leg entered from a second block whose
# delay slot loads nothing (its recording made again), the target of a JALR
# swapped for another leaf (its link made again), a store over a leg's
# ADDIU (the leg decoded again), a call to a routine 4 KB past a leg (its
# lines evicted). The handler at 0x80000080 counts entries at 0x80000100 and logs
# each EPC in a ring at 0x80000200; the sums land at 0x80110010 on.
    .set noreorder
    .include "psx.inc"
# A round's end, no leg (its multiply keys a memo on the unit): the passes
# of the loop before it go on as a run of legs each round.
    .macro round_end top
    mult  $t2, $t3
    mflo  $t9
    addiu $s7, $s7, -1
    bne   $s7, $zero, \top
    addu  $t8, $t8, $t9          # delay slot
    .endm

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
    move  $t2, $zero
    move  $t7, $zero
    move  $t8, $zero

    li    $a3, 6400              # a leg entered two ways
    li    $s7, 400
round1:
    li    $t0, 16
loop1:
    andi  $t6, $a3, 127
    beq   $t6, $zero, side1
    lw    $t1, 0($s3)            # delay slot: its value lands after tail1's first step
tail1:
    addu  $t2, $t2, $t1
    addiu $a3, $a3, -1
    addiu $t0, $t0, -1
    bne   $t0, $zero, loop1
    xor   $t3, $t2, $t0          # delay slot
    round_end round1
    b     phase2
    nop
side1:
    addiu $t7, $t7, 1
    b     tail1
    sll   $t4, $t3, 2            # delay slot: no load pending into tail1

phase2:
    li    $a3, 6400              # a JALR whose target swaps
    li    $s7, 400
    la    $s4, leaf_a
    la    $s5, leaf_b
round2:
    li    $t0, 16
loop2:
    jalr  $s4
    addu  $t2, $t2, $t0          # delay slot
    addu  $t8, $t8, $t4
    andi  $t6, $a3, 127
    bne   $t6, $zero, 1f
    addiu $a3, $a3, -1           # delay slot
    move  $t9, $s4
    move  $s4, $s5
    move  $s5, $t9
1:  addiu $t0, $t0, -1
    bne   $t0, $zero, loop2
    nop
    round_end round2

    li    $a3, 6400              # a leg's word rewritten
    li    $s7, 400
    la    $s4, smc_word
    move  $t5, $zero
round3:
    li    $t0, 16
loop3:
    addu  $t8, $t8, $t5
smc_word:
    addiu $t5, $zero, 3
    andi  $t6, $a3, 127
    bne   $t6, $zero, 2f
    addiu $a3, $a3, -1           # delay slot
    lw    $t1, 0($s4)
    nop
    addiu $t1, $t1, 1            # the immediate of smc_word's ADDIU
    sw    $t1, 0($s4)
2:  addiu $t0, $t0, -1
    bne   $t0, $zero, loop3
    nop
    round_end round3
    sw    $t5, 32($s3)

    li    $a3, 6400              # a leg's lines evicted
    li    $s7, 400
round4:
    li    $t0, 16
loop4:
    addu  $t2, $t2, $t0
    andi  $t6, $a3, 127
    bne   $t6, $zero, 3f
    addiu $a3, $a3, -1           # delay slot
    jal   far4
    nop
3:  xor   $t3, $t3, $t2
    addiu $t0, $t0, -1
    bne   $t0, $zero, loop4
    addu  $t8, $t8, $t3          # delay slot
    round_end round4

    sw    $t2, 16($s3)
    sw    $t8, 20($s3)
    sw    $t7, 24($s3)
    sw    $t3, 28($s3)
    move  $ra, $s6
    timer2_irq_stop

leaf_a:
    xor   $t3, $t2, $t0
    jr    $ra
    sll   $t4, $t3, 3            # delay slot
leaf_b:
    addu  $t3, $t2, $t0
    jr    $ra
    srl   $t4, $t3, 1            # delay slot

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .org  loop4 - _start + 0x1000  # the cache lines of loop4's blocks
far4:
    addiu $t7, $t7, 1
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    jr    $ra
    addu  $t2, $t2, $t7          # delay slot
