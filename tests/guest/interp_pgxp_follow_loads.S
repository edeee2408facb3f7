# Timer 2 interrupts landing in loops that load back words they store,
# whose registers take PGXP kinds their values decide, as C compilers make
# them from locals kept in memory: for each row of a table of seeds (words
# with no shadow, with a precise one, 16-bit, sign bits, zero), four loops
# run on them. A self-loop stores an ANDI's result and loads it back in the
# same pass, XORs it and stores that; a self-loop loads the word its last
# pass stored, whose upper half a halfword store of a register with a
# precise shadow (odd rows) has written over since; legs whose path turns
# with a count store in one leg the word another leg loads; and a
# self-loop loads two words its last pass stored, one of which the
# interrupt handler stores over with a register of its own and the other a
# one-word OTC DMA the handler starts writes (0x00FFFFFF, no shadow). Each
# row's registers land at 0x80110800 on, eight words a row; the words the
# loops load and store are at 0x80110000 on. The handler then logs each EPC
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
    lw    $t0, 0x10F0($s0)
    lui   $t1, 0x0800            # DPCR: OTC (channel 6) on
    or    $t0, $t0, $t1
    sw    $t0, 0x10F0($s0)

    timer2_irq_start 1009

    lui   $s3, 0x8011            # data on a page of its own
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    lui   $t3, 0x8000            # an LUI's kind
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 3
    addu  $t1, $t1, $s5
    lw    $t2, 0($t1)
    lw    $t6, 4($t1)
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    nop
    lw    $t2, 0x40($s3)         # on odd rows, a precise shadow summed in
    addu  $t2, $t2, $t6
1:  sw    $t2, 8($s3)

# A self-loop storing a kind its value decides and loading it back. (Each
# self-loop counts beside, in registers of no shadow, as C's loops do.)
    li    $s2, 300
    move  $a0, $t6
    move  $t0, $s2
    move  $t9, $zero
    move  $t1, $zero
same:
    andi  $v0, $a0, 0xFF0F
    sw    $v0, 0($s3)
    addiu $t0, $t0, -1           # a count and its borrow beside, of no shadow
    sltiu $t4, $t0, 1
    subu  $t9, $t9, $t4
    lbu   $t5, 0x44($s3)
    lw    $v1, 0($s3)            # the word the store just left
    xori  $v1, $v1, 0x8001
    sw    $v1, 4($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, same
    xor   $a0, $a0, $v1          # slot: the next pass meets other kinds

# A self-loop loading the word its last pass stored, a halfword of another
# register's kind stored over its upper half since.
    li    $s2, 300
    move  $a1, $t2
    move  $t0, $s2
    move  $t9, $zero
    move  $t1, $zero
again:
    lw    $v1, 8($s3)            # the last pass's word, or the row's
    addiu $t0, $t0, -1           # a count and its borrow beside, of no shadow
    sltiu $t4, $t0, 1
    subu  $t9, $t9, $t4
    lbu   $t5, 0x44($s3)
    ori   $a1, $v1, 0x10
    and   $a1, $a1, $t3
    xor   $a1, $a1, $v1
    sw    $a1, 8($s3)
    sh    $t2, 10($s3)           # the upper half: t2's, precise on odd rows
    sw    $v1, 12($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, again
    nop

# Legs: one leg stores the word another loads, the path turning with a count.
    li    $s2, 300
    move  $a2, $t6
legs:
    andi  $v0, $a2, 0xF0FF
    andi  $t1, $s2, 3
    beq   $t1, $zero, 2f         # one pass in four the other way: legs, no ring
    nop
    sw    $v0, 16($s3)           # this leg stores it
    b     3f
    xori  $a2, $a2, 0x0101       # slot
2:  lw    $a3, 16($s3)           # and this one loads it back
    ori   $a3, $a3, 0x0800
    sw    $a3, 20($s3)
    xor   $a2, $a2, $a3
3:  addiu $s2, $s2, -1
    bne   $s2, $zero, legs
    nop

# A self-loop loading words its last pass stored, which the handler and its
# DMA write over between passes.
    li    $s2, 300
    move  $a0, $t6
    sw    $t6, 0x30($s3)
    sw    $t2, 0x34($s3)
    move  $t0, $s2
    move  $t9, $zero
    move  $t1, $zero
over:
    lw    $v1, 0x30($s3)         # the last pass's word, or the handler's
    lw    $t7, 0x34($s3)         # the last pass's word, or the DMA's
    xori  $v0, $v1, 0x00F0
    andi  $v1, $a0, 0x0FFF
    sw    $v1, 0x30($s3)
    sw    $v0, 0x38($s3)
    sw    $a0, 0x34($s3)
    sw    $t7, 0x3C($s3)
    addiu $t0, $t0, -1           # a count and its borrow beside, of no shadow
    sltiu $t4, $t0, 1
    subu  $t9, $t9, $t4
    lbu   $t5, 0x44($s3)
    addu  $t1, $t1, $t0
    addiu $s2, $s2, -1
    bne   $s2, $zero, over
    xor   $a0, $a0, $v0          # slot
    addu  $t8, $t9, $t1

    sll   $t1, $s4, 5
    addu  $t1, $t1, $s3
    sw    $v0, 0x800($t1)
    sw    $v1, 0x804($t1)
    sw    $a0, 0x808($t1)
    sw    $a1, 0x80C($t1)
    sw    $a2, 0x810($t1)
    sw    $a3, 0x814($t1)
    sw    $t7, 0x818($t1)
    sw    $t8, 0x81C($t1)
    addiu $s4, $s4, 1
    li    $t1, 8
    bne   $s4, $t1, row
    nop

    timer2_irq_stop

# The seeds: the first word and the second, a row each.
table:
    .word 0x00000000, 0x00000000
    .word 0x0000FFFF, 0x00010000
    .word 0x00008000, 0x7FFF0000
    .word 0xFFFF0000, 0x0000FFFF
    .word 0x12345678, 0x80000001
    .word 0x7FFFFFFF, 0x00000001
    .word 0xFFFFFFFF, 0xFFFF8000
    .word 0x00000040, 0x40000000

    handler_vector               # copied to 0x80000080

# The handler stores over 0x80110030 with a register of its own (an LUI's
# and an ORI's) and has OTC write 0x80110034, then goes on into the ring's.
handler:
    lui   $k1, 0x8011
    ori   $k0, $k1, 0x0F0F
    sw    $k0, 0x30($k1)
    ori   $k0, $k1, 0x34
    lui   $k1, 0x1F80
    sw    $k0, 0x10E0($k1)       # OTC MADR
    ori   $k0, $zero, 1
    sw    $k0, 0x10E4($k1)       # OTC BCR: one word
    lui   $k0, 0x1100
    ori   $k0, $k0, 0x0002
    sw    $k0, 0x10E8($k1)       # OTC CHCR: start, trigger, backwards
    j     ring_handler
    nop
    epc_ring_handler ring_handler
