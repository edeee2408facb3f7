# Timer 2 interrupts landing in loops whose registers take PGXP kinds their
# values decide, pass after pass, as C compilers make them from bitwise
# code: for each row of a table of seeds (words with no shadow, with a
# precise one, 16-bit, sign bits, zero), five loops run on them. A loop
# whose path turns with the values and a count (legs, no ring) loads a
# word, stores it as it came, ORs, XORs, ANDs and NORs it with an LUI's
# word and a kept register, sums the result (a scalar where its halves are
# precise), stores it and feeds a register back to the next pass; a loop
# split by a branch never taken (a ring of two legs) does the same with a
# word it stores and one it loads, its last step an ORI, whose kind its
# source's value decides; an outer loop around a self-loop ORs a register
# into itself and shifts by 16, the outer loop XORing what the inner one
# meets next; and in legs one pass in 32 sums a 16-bit scalar past 32 bits
# (the hook's), which stops the run part-way; and in legs a register an AND
# with an LUI's word leaves both halves precise is loaded anew from a word
# with no shadow, stored, ORed and stored again. Each row's registers land at
# 0x80110800 on, eight words a row, the last loop's stores loaded back at
# 0x80110A00 on, four a row; the words the loops load and store are at
# 0x80110000 on. The handler logs each EPC as interp_block_irq's does.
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
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 3
    addu  $t1, $t1, $s5
    lw    $t2, 0($t1)
    lw    $t6, 4($t1)
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    sw    $t2, 0($s3)            # slot: the first loop's word, no shadow
    lw    $t2, 0x40($s3)         # on odd rows, a precise shadow summed in
    addu  $t2, $t2, $t6
    sw    $t2, 0($s3)
1:  sw    $t6, 4($s3)            # the ring's word

# Legs: the path turns as the sum's sign and the count do.
    li    $s2, 300
    lui   $t3, 0x8000            # an LUI's kind
    lui   $t4, 0xBFAD
    addiu $t4, $t4, 3442         # an LUI and ADDIU constant
    move  $v1, $t6
    move  $t9, $t2
legs:
    lw    $a1, 0($s3)
    and   $v0, $v1, $t3
    sw    $a1, 24($s3)           # the loaded word as it came, its kind the load's
    xor   $v0, $v0, $v1
    ori   $a1, $a1, 0x1          # idempotent on the word
    xori  $a1, $a1, 0x2
    or    $v0, $v0, $a1
    andi  $t7, $v0, 0xFFFF
    nor   $t8, $t7, $a1
    addiu $v0, $v0, -1           # a sum of a kind its value decides
    bltz  $v0, 2f
    xor   $t9, $t9, $t4          # slot: fed back to the next pass
    andi  $t1, $s2, 3
    beq   $t1, $zero, 2f         # one pass in four the other way: legs, no ring
    nop
    sw    $t8, 8($s3)
    b     3f
    addu  $v1, $v1, $t7          # slot
2:  sw    $v0, 12($s3)
    addiu $v1, $v1, 0x4321
3:  addiu $s2, $s2, -1
    bne   $s2, $zero, legs
    sll   $a2, $v1, 1            # slot

# A ring of two legs: the branch never taken splits the loop.
    li    $s2, 300
    move  $a3, $t2
ring:
    lw    $a1, 4($s3)
    xori  $a2, $a1, 0x5555
    and   $a2, $a2, $t3
    or    $a3, $a3, $a2
    beq   $a1, $s1, 4f           # never taken: no seed is 0x80000000
    nor   $t8, $a3, $zero        # slot
    sw    $t8, 16($s3)
    andi  $a3, $a3, 0xFF0F
    xor   $a3, $a3, $v1
    ori   $a3, $a3, 0x40         # its halves as its source's low half decides
    addiu $s2, $s2, -1
    bne   $s2, $zero, ring
    addu  $t9, $t9, $a3          # slot
4:

# An outer loop around a self-loop ORing a register into itself.
    li    $s2, 120
    move  $a0, $t6
outer:
    li    $a2, 6
inner:
    lw    $t1, 0($s3)
    ori   $a0, $a0, 1
    addiu $a2, $a2, -1
    or    $v0, $v0, $a0
    sll   $v0, $v0, 16
    bne   $a2, $zero, inner
    sra   $v0, $v0, 16           # slot
    sw    $v0, 20($s3)
    xori  $a0, $a0, 0x8001       # the next inner run meets other kinds
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    addu  $t9, $t9, $t1          # slot

# Legs where one pass in 32 ORs the ring's word and sums a 16-bit scalar
# past 32 bits, which goes to the hook: a followed step reads it and the
# run stops part-way through that leg, the ORI's kind as it left it.
    li    $s2, 200
    lui   $t4, 0x7FFF
    ori   $t4, $t4, 0xFFFF
    move  $a3, $t6
more:
    lw    $a1, 4($s3)
    andi  $t1, $s2, 31
    bne   $t1, $zero, 5f
    nop
    ori   $a2, $a1, 0x10         # its halves as the word's low half decides
    ori   $t7, $zero, 1          # a 16-bit scalar
    addu  $t7, $t7, $t4
    xori  $t7, $t7, 1
    sw    $t7, 32($s3)
5:  sw    $a2, 28($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, more
    xor   $a3, $a3, $t7          # slot

# Legs where a followed register, an AND with an LUI's word (both halves
# precise whatever the seed), is loaded anew each pass from a word with no
# shadow, stored as it came and fed to an ORI, whose kind keeps its
# source's high half: the load leaves the empty kind, not the AND's.
    li    $s2, 240
    lui   $t3, 0x8000
    sw    $t6, 0x60($s3)         # the seed, no shadow
    and   $s6, $t6, $t3
fold:
    lw    $s6, 0x60($s3)
    sw    $s6, 0x64($s3)         # its kind the load's
    ori   $s6, $s6, 0x8
    andi  $t1, $s2, 3
    beq   $t1, $zero, 6f         # one pass in four the other way: legs, no ring
    nop
    sw    $s6, 0x68($s3)
    b     7f
    nop
6:  sw    $s6, 0x6C($s3)
7:  addiu $s2, $s2, -1
    bne   $s2, $zero, fold
    and   $s6, $s6, $t3          # slot: both halves again
    sll   $t1, $s4, 4            # the stored words loaded back, a row's at 0x80110A00 on
    addu  $t1, $t1, $s3
    lw    $t0, 0x64($s3)
    lw    $t5, 0x68($s3)
    lw    $s7, 0x6C($s3)
    sw    $t0, 0xA00($t1)
    sw    $t5, 0xA04($t1)
    sw    $s7, 0xA08($t1)
    sw    $s6, 0xA0C($t1)

    sll   $t1, $s4, 5
    addu  $t1, $t1, $s3
    sw    $v0, 0x800($t1)
    sw    $v1, 0x804($t1)
    sw    $a0, 0x808($t1)
    sw    $a1, 0x80C($t1)
    sw    $a2, 0x810($t1)
    sw    $a3, 0x814($t1)
    sw    $t8, 0x818($t1)
    sw    $t9, 0x81C($t1)
    addiu $s4, $s4, 1
    li    $t1, 8
    bne   $s4, $t1, row
    nop

    timer2_irq_stop

# The seeds: the first loop's word and the ring's, a row each.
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

    epc_ring_handler
