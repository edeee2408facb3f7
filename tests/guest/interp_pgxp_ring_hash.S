# A ring of three legs as csmith's hash loops make them, for each row of a
# table of starts: a dead byte load and a branch taken only at the ring's
# end, then a 16-bit countdown multiplied by a constant through shifts and
# sums (CPU mode: scalars while the products stay inside 32 bits), masked
# and compared with the row's word; where they differ, an OR of a register
# no step writes, stored through a copy of a pointer, and a dead word load.
# Where they meet (once a row), another leg loads two pointers and stores
# through them and through an ADDIU of a pointer, then goes back into the
# ring's third leg. The first row's countdown passes 0 (a shift of 0, then
# 0xFFFF). Timer 2 interrupts land among the laps; the handler gives $t4
# (the OR's source) the same value with precise halves on odd entries and of
# no shadow on even ones, then logs each EPC as interp_block_irq's does.
# Then the same legs over sums of no shadow for two rows (one passing 0,
# where the other leg is taken): their laps' guards are few, the ORs' and
# the countdown's. The words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .include "product_ring.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    product_ring_words

    timer2_irq_start 1009

    la    $s6, rows
    li    $s7, 3
row:
    lhu   $a0, 0($s6)            # the countdown's start
    lhu   $t3, 2($s6)            # the word it meets
    lw    $t4, 0x80($s3)
    li    $a2, 1
    li    $a1, -22
    li    $s2, 1500
top:
    lbu   $v1, 0x40($s3)         # dead: the chain writes $v1 first
    beq   $s2, $zero, done
    addiu $v0, $a0, -1
    andi  $a0, $v0, 0xFFFF
    sll   $v1, $a0, 7
    addu  $v1, $a0, $v1
    sll   $v1, $v1, 2
    addu  $v1, $a0, $v1
    sll   $v0, $v1, 5
    subu  $v0, $v0, $v1
    sll   $v0, $v0, 2
    subu  $v0, $v0, $a0
    sll   $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    xor   $v0, $v0, $t3
    sltiu $v0, $v0, 1
    beq   $a2, $v0, other
    addiu $s2, $s2, -1
    or    $a1, $a1, $t4
    move  $v0, $s3
join:
    or    $a1, $a2, $a1
    sw    $a1, 0($v0)
    li    $a1, -22
    lw    $v0, 4($s3)            # dead: the next lap writes $v0 first
    b     top
    nop
other:
    lw    $v0, 8($s3)
    lw    $v1, 12($s3)
    lw    $a1, 16($s3)
    sw    $t8, 0($v0)
    addiu $v0, $s3, 0x24
    b     join
    sw    $t7, 0($v1)
done:
    addiu $s7, $s7, -1
    bne   $s7, $zero, row
    addiu $s6, $s6, 4

    la    $s6, rows2
    li    $s7, 2
row2:
    lhu   $a0, 0($s6)
    lw    $t4, 0x80($s3)
    li    $a2, 1
    li    $a1, -22
    li    $s2, 1500
top2:
    lbu   $v1, 0x40($s3)         # dead: a sum writes $v1 first
    beq   $s2, $zero, done2
    addiu $v0, $a0, -1
    andi  $a0, $v0, 0xFFFF
    addu  $v1, $s2, $s2          # sums of no shadow
    addu  $t5, $v1, $s2
    subu  $t6, $t5, $v1
    sltiu $v0, $a0, 1            # the countdown at 0 takes the other leg
    beq   $a2, $v0, other2
    addiu $s2, $s2, -1
    or    $a1, $a1, $t4
    move  $v0, $s3
join2:
    or    $a1, $a2, $a1
    sw    $a1, 0x30($v0)
    li    $a1, -22
    lw    $v0, 4($s3)            # dead: the next lap writes $v0 first
    b     top2
    nop
other2:
    lw    $v0, 8($s3)
    lw    $a1, 16($s3)
    sw    $t8, 4($v0)
    addiu $v0, $s3, 0x34
    b     join2
    nop
done2:
    addiu $s7, $s7, -1
    bne   $s7, $zero, row2
    addiu $s6, $s6, 4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 1
    bne   $k0, $zero, precise
    lui   $t4, 0x6093
    b     logs
    lw    $t4, 0x80($s3)
precise:
    ori   $t4, $t4, 0x11A0
    epc_ring_handler logs

    .balign 4
rows:                            # start, the word it meets (the product of start - 10, - 700, - 300)
    .half 40, 0xB114
    .half 0x8000, 0x86D8
    .half 0xFFFF, 0x2062
rows2:                           # the second ring's starts
    .half 40, 0x8000
plain:
    .word 0x609311A0
