# A loop nest as C compilers make it from a loop on a counter kept in
# memory: the outer loop's head, an inner loop on itself and the outer
# loop's tail, legs of a cycle that is no ring. Each inner pass loads the
# counter and a probe word, sums an index into an array base and stores a
# register there. A driver loop calls the nest again and again, each lap
# with other kinds and other code:
# the stored register with no shadow or a precise one, the
# base with precise halves from LUI and ORI or loaded with none, the array
# apart from the probe or over it (a store well into the lap lands on the
# probe, which later passes load), and every eighth lap the store's source
# register rewritten in place. The probe's sums land at 0x80110800 on, a
# lap a word, the probe as last loaded at 0x80110900 on.
    .set noreorder
    .include "legs_kinds_nest.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra
    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t1, 0x1234
    sw    $t1, 4($s3)            # the probe
    lui   $t1, 0x1234
    ori   $t1, $t1, 0x5678
    sw    $t1, 0xC00($s3)        # a word with a precise shadow (PGXP CPU mode)
    la    $s5, store_at
    la    $s7, base_word
    li    $s4, 32
    move  $t6, $zero
drive:
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    move  $a2, $s4               # slot: a value with no shadow
    lw    $a2, 0xC00($s3)        # a precise shadow
1:  andi  $t1, $s4, 6
    li    $t2, 4
    lui   $a1, 0x8011
    bne   $t1, $t2, 2f
    ori   $a1, $a1, 0x1000       # slot: apart from the probe
    lui   $a1, 0x8010            # over the probe, from its 21st outer pass
    ori   $a1, $a1, 0xFEC4
2:  li    $t2, 2
    bne   $t1, $t2, 3f
    nop
    lw    $a1, 0($s7)            # apart, its shadow none
3:  andi  $t1, $s4, 7
    bne   $t1, $zero, 4f
    nop
    lw    $t3, 0($s5)
    lui   $t4, 0x0008            # sw a2 <-> sw t6
    xor   $t3, $t3, $t4
    sw    $t3, 0($s5)
4:  andi  $t1, $s4, 16
    bne   $t1, $zero, 5f
    nop
    mfc0  $t1, $12               # a full step: the nest meets the kinds as a function's entry finds them
5:  jal   nest
    nop
    sll   $t1, $s4, 2
    addu  $t1, $t1, $s3
    sw    $t6, 0x800($t1)
    sw    $t5, 0x900($t1)        # the probe as the lap's last pass loaded it
    addiu $s4, $s4, -1
    bne   $s4, $zero, drive
    addu  $t8, $t8, $t9          # slot
    move  $ra, $s6
    jr    $ra
    nop

# The nest.
nest:
    legs_kinds_nest 48

    .align 4
base_word:
    .word 0x80112000
