# Timer 2 interrupts landing in a ring of two legs that an outer loop
# enters again and again, each time for four laps only, as csmith leaves
# one: a byte loaded and dropped, a flag's test, a word loaded through a
# pointer, its test against zero XORed into a register that turns each lap
# (its kind one its values decide: a guard under the scalar rule), a
# half loaded and dropped, the count's branch. The ring stores nothing.
# The outer loop adds each entry's register into a sum, stored at
# 0x80110800 with the rest as the loop ends. The handler logs each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the loaded words, on a page of their own
    addiu $t0, $s6, 0x40
    sw    $t0, 0($s6)            # the pointer
    li    $t0, 5
    sw    $t0, 0x40($s6)         # the word it points to: not zero
    sw    $t0, 0x20($s6)
    sw    $t0, 0x30($s6)
    addiu $s5, $s6, 0x800
    li    $s4, 3000              # the outer loop's entries of the ring
    li    $a1, 1                 # the flag
    move  $t4, $zero
    move  $s3, $zero
    timer2_irq_start 1013

outer:
    li    $t5, 8                 # two legs a lap: four laps
leg_b:
    lbu   $v0, 0x20($s6)
    beqz  $a1, out
    move  $a0, $t4
leg_a:
    lw    $v0, 0($s6)
    nop
    lw    $v0, 0($v0)
    nop
    sltu  $v0, $zero, $v0
    xor   $a0, $t4, $v0
    sll   $a0, $a0, 24
    sra   $a0, $a0, 24
    addiu $t5, $t5, -2
    lhu   $a2, 0x30($s6)
    bnez  $t5, leg_b
    move  $t4, $a0
    addu  $s3, $s3, $t4
    addiu $s4, $s4, -1
    bnez  $s4, outer
    addiu $t4, $t4, 1            # the next entry's start
out:
    sw    $s3, 0($s5)
    sw    $t4, 4($s5)
    sw    $a0, 8($s5)
    sw    $v0, 12($s5)
    sw    $a2, 16($s5)
    sw    $s4, 20($s5)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
