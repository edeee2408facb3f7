# Timer 2 interrupts landing in an outer loop's legs (an inner loop of two
# passes among them) whose loads take their words from RAM, then, every
# 64th pass, from the scratchpad and back: each such pass the loop also
# rewrites the immediate of an ADDIU in its last leg, so that block is made
# again and recorded with its loads' memory as it now stands, and the legs
# are found again. a0..a3 sum the loaded words and the rewritten steps; the
# words are at 0x80110040 on and 0x1F800200 on. The handler logs each EPC
# as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    addiu $s5, $s3, 0x40         # the loads' base: RAM first
    lui   $s7, 0x8011
    ori   $s7, $s7, 0x40
    lui   $t0, 0x1F80
    ori   $t0, $t0, 0x200
    xor   $s7, $s7, $t0          # what turns the base between the two
    la    $s6, patched
    li    $t0, 11
    sw    $t0, 0($s5)
    sw    $t0, 0x200($s0)
    li    $s4, 900
outer:
    andi  $t0, $s4, 63
    bnez  $t0, 1f
    nop
    xor   $s5, $s5, $s7
    lw    $t1, 0($s6)
    addiu $a3, $a3, 1
    addiu $t1, $t1, 1            # the immediate of the ADDIU at patched
    sw    $t1, 0($s6)
1:  li    $t6, 2
inner:
    lw    $t3, 0($s5)
    addu  $a0, $a0, $t3
    addiu $t3, $t3, 7
    sw    $t3, 0($s5)
    addiu $t6, $t6, -1
    bnez  $t6, inner
    lw    $t4, 4($s5)
patched:
    addiu $a1, $a1, 1
    addu  $a2, $a2, $t4
    lw    $t5, 0($s5)
    addu  $a2, $a2, $t5
    sw    $a2, 4($s5)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
