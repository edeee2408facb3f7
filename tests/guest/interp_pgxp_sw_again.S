# Timer 2 interrupts landing in blocks that store one register more than
# once with no step between writing it: a fill of six words a pass from a
# register no step of its loop writes (a row's word of its table's kind),
# an LUI and ORI constant's and the zero register's stores among them, and
# registers stored, stepped or loaded, and stored again; the fill called
# from a loop that stores into words around the call, for each row of a
# table of seeds (words with no shadow, with a seeded one's shadow summed
# in, ORed with an LUI's word). The handler XORs the fill's register with an LUI
# and ORI word, so the stores after it, inside the block, store a value
# and a kind anew. The buffers are at 0x80110000 on, each row's registers
# at 0x80110800 on; the handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1009

    lui   $s3, 0x8011            # data on a page of its own
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0xF00($s3)
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 2
    addu  $t1, $t1, $s5
    lw    $t2, 0($t1)
    nop
    sw    $t2, 0xF04($s3)
    lw    $s7, 0xF04($s3)        # no shadow: the load's kind
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    andi  $t1, $s4, 2            # slot
    lw    $t5, 0xF10($s3)        # on odd rows, a seeded shadow summed in (a kind the store holds)
    nop
    addu  $s7, $s7, $t5
1:  beq   $t1, $zero, 2f
    lui   $t3, 0x8000            # slot
    or    $s7, $s7, $t3          # rows 2, 3, 6, 7: ORed with an LUI's word
2:  li    $s2, 40
calls:
    sw    $s2, 0xF08($s3)
    jal   fill
    sw    $s4, 0xF0C($s3)        # slot
    lw    $t1, 0xF08($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, calls
    nop

    sll   $t1, $s4, 4
    addu  $t1, $t1, $s3
    sw    $s7, 0x800($t1)
    sw    $t4, 0x804($t1)
    sw    $t6, 0x808($t1)
    sw    $v0, 0x80C($t1)
    addiu $s4, $s4, 1
    li    $t1, 8
    bne   $s4, $t1, row
    nop

    move  $ra, $s6
    timer2_irq_stop

# Eight passes of six words from $s7, which no step of the loop writes,
# with an LUI and ORI constant's and $zero's beside them, $t6 stored,
# stepped and stored again, and $t5 stored, loaded and stored again.
fill:
    lui   $t4, 0x7670
    ori   $t4, $t4, 0xA225
    lui   $v0, 0x8011
    addiu $t7, $v0, 0xC0
    move  $t6, $s2
floop:
    sw    $s7, 0($v0)
    sw    $s7, 4($v0)
    sw    $zero, 0x100($v0)
    sw    $s7, 8($v0)
    sw    $t4, 0x200($v0)
    sw    $s7, 12($v0)
    sw    $t6, 0x300($v0)
    addiu $t6, $t6, 0x1357       # stepped: its next store stores it anew
    sw    $zero, 0x108($v0)
    sw    $t6, 0x304($v0)
    sw    $t5, 0x400($v0)
    lw    $t5, 0xF04($s3)        # loaded: so too
    sw    $zero, 0x10C($v0)
    sw    $t5, 0x404($v0)
    addiu $t5, $t5, 1
    sw    $s7, 16($v0)
    sw    $t4, 0x204($v0)
    sw    $zero, 0x104($v0)
    sw    $s7, 20($v0)
    addiu $v0, $v0, 24
    bne   $v0, $t7, floop
    sw    $t4, 0x1F0($v0)        # slot
    jr    $ra
    nop

# The seeds: the fill register's word, a row each.
table:
    .word 0x00000000
    .word 0x0000FFFF
    .word 0x00008000
    .word 0xFFFF0000
    .word 0x12345678
    .word 0x7FFFFFFF
    .word 0xFFFFFFFF
    .word 0x00000040

    handler_vector               # copied to 0x80000080

# The fill register anew: its value and its kind (an XOR with an LUI and
# ORI word), then on into the ring's handler.
handler:
    lui   $k1, 0x0001
    ori   $k1, $k1, 0x8001
    xor   $s7, $s7, $k1
    j     ring_handler
    nop
    epc_ring_handler ring_handler
