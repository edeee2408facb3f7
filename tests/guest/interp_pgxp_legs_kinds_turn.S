# Timer 2 interrupts landing in a loop nest's legs, no ring (the outer
# loop's head, an inner loop on itself, the outer loop's tail), which a
# driver calls again and again with its registers in three kinds in turn:
# the stored register with no shadow, then a precise one, then none again
# with the array base loaded with no shadow where the other two calls give
# it precise halves from LUI and ORI. Each inner pass loads a counter kept
# in memory and a probe word, sums an index into the base and stores the
# register there. Each call's sum of the probes lands at 0x80110800 on, a call a
# word; the arrays are at 0x80111000 and 0x80112000.
    .set noreorder
    .include "psx.inc"
    .include "legs_kinds_nest.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    move  $s6, $ra
    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t1, 0x1234
    sw    $t1, 4($s3)            # the probe
    lui   $t1, 0x1234
    ori   $t1, $t1, 0x5678
    sw    $t1, 0xC00($s3)        # a word with a precise shadow (PGXP CPU mode)
    la    $s7, base_word
    li    $s4, 90                # the calls
    move  $s2, $zero             # which kinds: 0, 1, 2 in turn
    timer2_irq_start 3001
drive:
    li    $t2, 1
    move  $a2, $s4               # no shadow
    lui   $a1, 0x8011
    bne   $s2, $t2, 1f
    ori   $a1, $a1, 0x1000       # slot: precise halves
    lw    $a2, 0xC00($s3)        # a precise shadow
1:  li    $t2, 2
    bne   $s2, $t2, 2f
    nop
    lw    $a1, 0($s7)            # loaded, no shadow
2:  jal   nest
    addiu $s2, $s2, 1            # slot
    li    $t2, 3
    bne   $s2, $t2, 3f
    sll   $t1, $s4, 2            # slot
    move  $s2, $zero
3:  addu  $t1, $t1, $s3
    sw    $t6, 0x800($t1)
    addiu $s4, $s4, -1
    bne   $s4, $zero, drive
    nop
    move  $ra, $s6
    timer2_irq_stop

    handler_vector               # copied to 0x80000080
    epc_ring_handler

# The nest.
nest:
    move  $t6, $zero
    legs_kinds_nest 24

    .align 4
base_word:
    .word 0x80112000
