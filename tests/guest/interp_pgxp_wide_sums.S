# Timer 2 interrupts landing in nests of loops (an inner loop of seven
# passes inside an outer one, the two blocks a run of legs) that sum a base
# taken before the nest, both halves precise (an LUI and an ORI), with an
# index of neither (a shift of a count): the base plus the index, the index
# minus the base and the sum of those, each stored. For each row of a table
# the base is wide (a pointer, 0x00010000, 0xFFFF7FF0) or 16-bit (0, 0x7FF0,
# 0x8000, 0xFFFF, 0xFFFF8000), its scalar its value's; a run the interrupts
# start asks the base's kind of the store at its first sum. The handler logs
# each EPC as interp_block_irq's does; each row's words are at 0x80110000 +
# 16 * row, and its sums end in a register of its own.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start

    .macro wide_row hi, lo, sum, diff
    lui   $a2, \hi
    jal   nest
    ori   $a2, $a2, \lo          # (slot) both halves precise
    move  \sum, $v0
    move  \diff, $t2
    addiu $s3, $s3, 16
    .endm

_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    move  $s7, $ra

    lui   $s3, 0x8011            # the words, on a page of their own
    timer2_irq_start 613

    wide_row 0x8011, 0x0400, $s4, $s5
    wide_row 0x0000, 0x7FF0, $s6, $t4
    wide_row 0x0001, 0x0000, $t5, $t6
    wide_row 0xFFFF, 0x8000, $t7, $t8
    wide_row 0xFFFF, 0x7FF0, $t9, $gp
    wide_row 0x0000, 0x8000, $fp, $a0
    wide_row 0x0000, 0xFFFF, $a1, $s1
    wide_row 0x0000, 0x0000, $s2, $t3

    move  $ra, $s7
    timer2_irq_stop

# The nest: the base in $a2, the row's words at $s3.
nest:
    li    $t0, 40                # the outer passes
    li    $a3, 7                 # the inner passes
outer:
    move  $v1, $zero
inner:
    sll   $v0, $v1, 2            # the index
    addu  $v0, $a2, $v0          # the base plus it
    subu  $t2, $v1, $a2          # the index minus the base
    addu  $t1, $v0, $t2          # a sum of the two sums
    sw    $v0, 0($s3)
    sw    $t2, 4($s3)
    addiu $v1, $v1, 1
    bne   $v1, $a3, inner
    sw    $t1, 8($s3)
    addiu $t0, $t0, -1
    bne   $t0, $zero, outer
    subu  $t1, $a2, $v1          # (slot) the base minus the count
    jr    $ra
    sw    $t1, 12($s3)

    handler_vector               # copied to 0x80000080

    epc_ring_handler
