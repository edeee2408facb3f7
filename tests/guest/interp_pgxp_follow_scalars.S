# Timer 2 interrupts landing in a self-loop as csmith leaves one: a count
# kept in a word (LW, an ADDIU of -7 whose 16-bit sum has a scalar of its
# own, an ANDI of 0xFF that leaves the sum's scalar stale, SW in the
# branch's slot), the sum stored whole and by its half, a byte stored of
# another register and a count and its borrow beside in registers, 300
# passes for each row of a table of seeds (the count's word of no shadow
# or, on odd rows, of an ANDI's precise halves). Each row's registers land
# at 0x80110800 on, eight words a row; the loop's words are at 0x80110000
# on. The handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1009

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 2
    addu  $t1, $t1, $s5
    lw    $t6, 0($t1)

    li    $s2, 300
    sw    $t6, 0($s3)            # the count's word: the seed, of no shadow
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    andi  $t1, $t6, 0xFF         # delay slot
    sw    $t1, 0($s3)            # on odd rows an ANDI's, of precise halves
1:  move  $a0, $t6
    move  $t0, $s2
    move  $t9, $zero
    move  $t1, $zero
same:
    lw    $v1, 0($s3)            # the count kept in a word
    andi  $v0, $a0, 0xFF0F
    sb    $v0, 0x20($s3)
    addiu $t0, $t0, -1           # a count and its borrow beside, of no shadow
    sltiu $t4, $t0, 1
    subu  $t9, $t9, $t4
    addiu $v1, $v1, -7           # a 16-bit sum: a scalar of its own
    sw    $v1, 4($s3)            # stored whole
    sh    $v1, 0x0A($s3)         # and its half
    andi  $v1, $v1, 0xFF         # halves alone: the sum's scalar left stale
    addiu $s2, $s2, -1
    bne   $s2, $zero, same
    sw    $v1, 0($s3)            # slot: the count back

    sll   $t1, $s4, 5
    addu  $t1, $t1, $s3
    sw    $v0, 0x800($t1)
    sw    $v1, 0x804($t1)
    sw    $a0, 0x808($t1)
    sw    $t4, 0x80C($t1)
    sw    $t9, 0x810($t1)
    addiu $s4, $s4, 1
    li    $t1, 8
    bne   $s4, $t1, row
    nop

    timer2_irq_stop

# The seeds, a row each.
table:
    .word 0x00000000, 0x0000FFFF, 0x00008000, 0xFFFF0000
    .word 0x12345678, 0x7FFFFFFF, 0x00000003, 0x00000040

    handler_vector               # copied to 0x80000080

    epc_ring_handler
