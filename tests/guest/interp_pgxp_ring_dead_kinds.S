# A ring of three legs as csmith's hash loops make them, whose middle leg
# writes registers through steps nothing else reads: a 16-bit countdown's
# product through shifts and sums down to an SLTIU, and bitwise steps down
# to an SLTU, each result read only by the next such step. Beside them,
# steps whose results are read: an ANDI whose halves turn each lap, stored
# before an LUI overwrites its register, another a copy into the same
# register reads, an XOR an ANDI into the same register reads, the
# product's sums, each stored by the lap. For each row of a table of starts
# (the first passes 0: a shift of 0, then 0xFFFF; each meets its word once,
# which takes another leg), under timer 2 interrupts whose handler logs
# $v0, $v1, $t7, $t9 and the two ANDIs' words where it lands and gives $t4
# (the XORs' and the OR's source) the same value with precise halves on
# odd entries and of no shadow on even ones, then logs each EPC as
# interp_block_irq's does. The words are at 0x80110000 on, the logs at
# 0x80110100 to 0x80110700.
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
    lui   $t9, 0x7000            # both halves, which the ANDI overwrites
    beq   $s2, $zero, done
    addiu $v0, $a0, -1
    andi  $a0, $v0, 0xFFFF
    andi  $t5, $s2, 1            # its halves turn each lap: read by the store before the LUI
    sw    $t5, 0x48($s3)
    lui   $t5, 0x1234            # overwrites it with both halves
    andi  $t9, $s2, 1            # the same, read by a copy the next leg stores
    or    $t9, $t9, $zero
    xor   $t7, $a0, $t4          # read by the ANDI, which the next leg's OR reads
    andi  $t7, $t7, 0xFF00
    sll   $v1, $a0, 7
    addu  $v1, $a0, $v1
    sll   $v1, $v1, 2
    addu  $v1, $a0, $v1          # stored by the next leg
    sll   $v0, $v1, 5            # from here to the SLTIU: read only by each other
    subu  $v0, $v0, $v1
    sll   $v0, $v0, 2
    subu  $v0, $v0, $a0
    sll   $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    xor   $v0, $v0, $t3
    xor   $t6, $a0, $t4          # and from here to the SLTU
    and   $t6, $t6, $v1
    or    $t6, $t6, $a2
    sltu  $t6, $zero, $t6
    sltiu $v0, $v0, 1
    beq   $a2, $v0, other
    addiu $s2, $s2, -1
    or    $a1, $a1, $t4
    or    $a1, $a1, $t7
    move  $v0, $s3
join:
    or    $a1, $a2, $a1
    sw    $a1, 0($v0)
    sw    $v1, 0x44($s3)
    sw    $t9, 0x38($s3)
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
    sw    $t5, 0x4C($s3)
    sw    $t6, 0x50($s3)
    addiu $s7, $s7, -1
    bne   $s7, $zero, row
    addiu $s6, $s6, 4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    sw    $v0, 0x100($k0)
    sw    $v1, 0x200($k0)
    sw    $t7, 0x300($k0)
    sw    $t9, 0x400($k0)
    lw    $k1, 0x38($s3)         # the words the lap stores them to, their shadows with them
    nop
    sw    $k1, 0x500($k0)
    lw    $k1, 0x48($s3)
    nop
    sw    $k1, 0x600($k0)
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
plain:
    .word 0x609311A0
