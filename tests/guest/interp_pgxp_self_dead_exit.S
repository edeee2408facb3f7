# Timer 2 interrupts landing in and just past a self-loop whose kinds of
# three registers only later steps into them read in each pass (the loop
# of interp_pgxp_self_dead_kinds), run from two places whose code past the
# loop differs: the first's writes all three before reading any (a half
# load into one, then the other two from it), the second's writes only
# the first and then reads the other two's kinds (a sum into one, stores
# of both). For each row of a table of seeds (the half's start and end,
# the base, the two values stored, the outer loop's passes) an outer loop
# steps the half, running the count from 0 to 10 through one loop and
# then through the other. The registers as the first way out leaves them
# land beside the half's word, the two the second reads in a ring at
# 0x80112000 (the last 1024 times); the registers and the loaded count at
# 0x80110800 on, four words a row, as the row ends; the handler saves the
# three at each interrupt as a system's handler saves those it finds.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 2503

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, table
    move  $s4, $zero
    move  $a3, $zero
row:
    sll   $t9, $s4, 1
    addu  $t9, $t9, $s4
    sll   $t9, $t9, 3            # (rows of six words)
    addu  $t9, $t9, $s5
    lw    $t5, 0($t9)            # the half's start
    lw    $t6, 4($t9)            # and end
    lw    $t4, 8($t9)            # the base
    lw    $t0, 12($t9)
    lw    $t1, 16($t9)
    lw    $s6, 20($t9)           # the outer loop's passes
    li    $t9, 3
    bne   $s4, $t9, based
    nop
    lui   $t4, 0x8010            # the fourth row's base of both halves precise
    ori   $t4, $t4, 0xFAD8
based:
    move  $a1, $s3               # the half at 0x80110100
    addiu $a0, $a1, 4            # the count beside the half, of another base
outer:
    sh    $t5, 0x100($a1)
    move  $s7, $zero             # the first loop, then the second
half:
    lhu   $v0, 0x100($a1)
    nop
    sll   $v0, $v0, 16
    sra   $v0, $v0, 16
    slt   $v0, $v0, $t6
    beq   $v0, $zero, halves_done
    nop
    sw    $zero, 0x100($a0)
    bne   $s7, $zero, second
    nop
loop1:
    lhu   $v1, 0x100($a1)
    lw    $s2, 0x100($a0)
    sll   $v1, $v1, 16
    lw    $s1, 0x100($a0)
    sra   $v1, $v1, 16
    sll   $v0, $v1, 2
    addu  $v0, $v0, $v1
    addiu $v1, $s1, 1
    sll   $v0, $v0, 1
    sw    $v1, 0x100($a0)
    lw    $v1, 0x100($a0)
    addu  $v0, $v0, $s2
    sll   $v0, $v0, 3
    addu  $v0, $t4, $v0
    slti  $v1, $v1, 10
    sw    $t0, 0($v0)
    bne   $v1, $zero, loop1
    sw    $t1, 4($v0)
    lhu   $v0, 0x100($a1)        # all three written before any is read
    nop
    addiu $v1, $v0, 3
    sll   $s2, $v1, 2
    sw    $v0, 0x1E0($a1)
    sw    $v1, 0x1E4($a1)
    sw    $s2, 0x1E8($a1)
    b     stepped
    li    $s7, 1
second:
    lhu   $v1, 0x100($a1)
    lw    $s2, 0x100($a0)
    sll   $v1, $v1, 16
    lw    $s1, 0x100($a0)
    sra   $v1, $v1, 16
    sll   $v0, $v1, 2
    addu  $v0, $v0, $v1
    addiu $v1, $s1, 1
    sll   $v0, $v0, 1
    sw    $v1, 0x100($a0)
    lw    $v1, 0x100($a0)
    addu  $v0, $v0, $s2
    sll   $v0, $v0, 3
    addu  $v0, $t4, $v0
    slti  $v1, $v1, 10
    sw    $t0, 0($v0)
    bne   $v1, $zero, second
    sw    $t1, 4($v0)
    lhu   $v1, 0x100($a1)        # one written, then the others' kinds read
    nop
    addu  $v0, $v0, $zero        # (a copy of itself: its kind as the loop left it)
    addu  $t9, $s3, $a3          # each time's two kept, in a ring
    sw    $v0, 0x2000($t9)
    sw    $s2, 0x2004($t9)
    addiu $a3, $a3, 8
    andi  $a3, $a3, 0x1FFF
    move  $s7, $zero
    addiu $v0, $v1, 1            # the half stepped: a precise half in its word
    sll   $v0, $v0, 16
    sra   $v0, $v0, 16
    sh    $v0, 0x100($a1)
stepped:
    b     half
    nop
halves_done:
    addiu $s6, $s6, -1
    bne   $s6, $zero, outer
    nop

    sll   $t9, $s4, 4
    addu  $t9, $t9, $s3
    sw    $v0, 0x800($t9)
    sw    $v1, 0x804($t9)
    sw    $s2, 0x808($t9)
    sw    $s6, 0x80C($t9)
    addiu $s4, $s4, 1
    li    $t9, 4
    bne   $s4, $t9, row
    nop

    timer2_irq_stop

# The seeds: the half's start and end (signed), the base, the two values
# the loop stores, the outer loop's passes, a row each. The third row's
# base puts its stores on the half's word and the count's as the half is
# 2; the fourth's (0x8010FAD8, of precise halves) gives sums that carry
# out of the low halves from the count's sixth pass on.
table:
    .word 0, 8, 0x80110400, 5, 6, 40
    .word -8, 0, 0x80110600, 0x12345, -1, 40
    .word 1, 4, 0x8011003C, 7, 2, 100
    .word 16, 17, 0, 0x7FFF, 0x10000, 600

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves the three registers (at
# 0x80001000, 0x80001400 and 0x80001800 on, by interrupt) as a system's
# handler saves the registers it finds.
    epc_ring_handler handler, $v0, $v1, $s2
