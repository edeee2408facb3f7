# Timer 2 interrupts landing in legs that fill a buffer through a pointer
# summed each pass (its halves as its low half's carry decides: the buffer
# spans a 64 KB line), storing registers no step of the legs writes (one
# of the row's kind, an LUI and ADDIU constant) beside a count the legs
# sum, their path turning one pass in four; for each row of a table of
# seeds (words with no shadow, with a precise one summed in, ORed with an
# LUI's word). The handler XORs the first kept register with an LUI and
# ORI word, so the runs after it store a value and a kind anew. Each
# row's registers land at 0x80110800 on, four words a row; the buffer is
# at 0x8011FE00 on. The handler logs each EPC as interp_block_irq's does.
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
    sw    $t2, 0($s3)
    lw    $s7, 0($s3)            # no shadow: the load's kind
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    andi  $t1, $s4, 2            # slot
    lw    $t5, 0x40($s3)         # on odd rows, a precise shadow summed in
    addu  $s7, $s7, $t5
1:  beq   $t1, $zero, 2f
    lui   $t3, 0x8000            # slot
    or    $s7, $s7, $t3          # rows 2, 3, 6, 7: ORed with an LUI's word
2:  lui   $t4, 0xBFAD
    addiu $t4, $t4, 3442         # an LUI and ADDIU constant
    move  $t8, $t6
    lui   $v0, 0x8011
    addiu $v0, $v0, 0x7F00
    addiu $v0, $v0, 0x7F00       # the pointer: 0x200 bytes short of the line, both halves precise
    li    $s2, 300
legs:
    sw    $s7, 0($v0)            # kept: no step of the legs writes it
    addiu $v0, $v0, 4
    andi  $t1, $s2, 3
    beq   $t1, $zero, 3f         # one pass in four the other way: legs, no ring
    addiu $t8, $t8, 0x1357       # slot: a count the legs sum
    sw    $t4, 0x800($v0)        # kept as well
    b     4f
    sw    $s7, 0x1000($v0)       # slot
3:  sw    $t8, 0x1800($v0)       # a register the legs write
4:  addiu $s2, $s2, -1
    bne   $s2, $zero, legs
    nop

    sll   $t1, $s4, 4
    addu  $t1, $t1, $s3
    sw    $v0, 0x800($t1)
    sw    $s7, 0x804($t1)
    sw    $t4, 0x808($t1)
    sw    $t8, 0x80C($t1)
    addiu $s4, $s4, 1
    li    $t1, 8
    bne   $s4, $t1, row
    nop

    timer2_irq_stop

# The seeds: the kept register's word and the count's, a row each.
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

# The kept register anew: its value and its kind (an XOR with an LUI and
# ORI word), then on into the ring's handler.
handler:
    lui   $k1, 0x0001
    ori   $k1, $k1, 0x8001
    xor   $s7, $s7, $k1
    j     ring_handler
    nop
    epc_ring_handler ring_handler
