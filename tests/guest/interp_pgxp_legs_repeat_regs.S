# Five blocks as a csmith program's loop that never ends leaves them, no
# ring, register steps alone (no load nor store among them): the top sets
# its registers afresh (a start copied from the row's, constants) and tests
# a sign made by SRA, AND, XOR, SLTU and sums; a test of the start against
# a bound goes on to the tail or to a block that steps the start down by 9
# and tests its sign as the top does, going round once more while the start
# stays above the bound; the tail trades the mask between two registers of
# the same value, one of a loaded word's shadow (so where the mask's own is
# another, the kinds come back only every other time round), turns the
# start in some rows (so the values do too), then goes back to the top
# while a register no step writes holds: for good, the handler leaving the
# loop once the row's interrupts are counted. Every step's kind is one its
# values decide, so the legs run on a verdict that follows them. For each
# row of a table (the start, the mask, the bound, whether the mask comes
# from the table, from a stored word or as a LUI's, and the start's turn)
# the loop runs, each row's registers then stored at 0x80110800 on, eight
# words a row. The handler copies the words at 0x80110000 on into a ring at
# 0x80111000 (word_ring_copy) and logs four registers where it lands (at
# 0x80110100 on).
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s3, rows
    la    $s4, rows_end
    li    $s2, 0                 # the handler's count that ends the row
    li    $t2, 1                 # the loop's test, which no step writes
    timer2_irq_start 0x4000

row:
    lw    $s7, 0($s3)            # the start
    lw    $t1, 4($s3)            # the mask
    lw    $t5, 8($s3)            # the bound
    lw    $t4, 12($s3)           # 0: the table's shadow, 1: a word's, 2: a LUI's mask; 0xF0: the start's turn
    andi  $t9, $t4, 0xF0         # the start's turn
    srl   $t9, $t9, 4
    andi  $t4, $t4, 0xF
    sw    $t1, 0x60($s6)
    li    $t0, 2
    beq   $t4, $t0, 2f
    li    $t0, 1
    bne   $t4, $t0, 1f
    nop
    b     1f
    lw    $t1, 0x60($s6)
2:  lui   $t1, 0x8000
1:  lw    $t6, 0x60($s6)         # the mask's value again, of a loaded word's shadow
    addiu $s2, $s2, 64
top:
    move  $a1, $zero
    li    $t0, 9
    move  $a3, $zero
    move  $a2, $s7
sign:
    sra   $a0, $t0, 31
    and   $v1, $a0, $t1
    xor   $v1, $v1, $a3
    addiu $v1, $v1, -1
    sltu  $v0, $a2, $a1
    addu  $v0, $v0, $v1
    and   $v0, $v0, $a0
    bltz  $v0, sign
    slt   $v1, $a2, $t5
    bnez  $v1, tail
    move  $a1, $a2
down:
    xori  $t0, $a2, 9
    sra   $a0, $t0, 31
    sra   $a3, $a2, 31
    and   $v1, $a0, $t1
    addiu $a2, $a2, -9
    xor   $v1, $v1, $a3
    addiu $v1, $v1, -1
    sltu  $v0, $a2, $a1
    addu  $v0, $v0, $v1
    and   $v0, $v0, $a0
    bltz  $v0, sign
    slt   $v1, $a2, $t5
    beqz  $v1, down
    move  $a1, $a2
tail:
    move  $t7, $t1               # the mask's two registers trade places
    move  $t1, $t6
    move  $t6, $t7
    bnez  $t2, top
    xor   $s7, $s7, $t9          # the start turns each time round in some rows
done:
    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a0, 8($s5)
    sw    $a1, 12($s5)
    sw    $a2, 16($s5)
    sw    $a3, 20($s5)
    sw    $t0, 24($s5)
    sw    $t1, 28($s5)
    addiu $s3, $s3, 16
    bne   $s3, $s4, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    .align 2
rows:
    .word -9, 0x80000000, -18, 0
    .word -9, 0x80000000, -18, 1
    .word -9, 0x80000000, -30, 2
    .word 0x12, 0x80000000, -18, 0x10
    .word -9, 0x80000001, -40, 0
    .word 0x7FFFFFF4, 0xFFFF0000, 0x7FFFFFE0, 1
    .word -0x7FF0, 0x80000000, -0x8000, 2
    .word 0x105, 0x80000000, 0xE0, 0x31
rows_end:

    handler_vector               # copied to 0x80000080

handler:
    word_ring_copy 32            # the words as the interrupt found them
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    sw    $v0, 0x100($k0)
    sw    $a0, 0x200($k0)
    sw    $a3, 0x300($k0)
    sw    $t1, 0x400($k0)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    addiu $k0, $k0, 1            # the count as the ring handler leaves it
    sltu  $k0, $k0, $s2
    bnez  $k0, 3f
    nop
    la    $k0, done              # the row's interrupts counted: out of the loop
    mtc0  $k0, $14
3:  epc_ring_handler logs
