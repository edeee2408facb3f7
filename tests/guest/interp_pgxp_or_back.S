# Timer 2 interrupts landing in a self-loop that ORs (or ANDs) a register
# no step writes into a word and stores the result back to it, as csmith's
# compilers leave `*p |= k`: after its first pass the word holds the
# result, so every later pass gives the step the same values. Each row
# enters the loop with the word of the empty shadow and a value the step
# moves, and the constant of another kind; the handler puts the row's
# first value (and its shadow) back into the word, or one of precise halves
# the step moves, and logs each EPC as
# interp_block_irq's does. Each row's registers and words land at
# 0x80110800 on, four words a row; the loop's words are at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $s6, $s5, 0x800        # each row's words
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t0, 0($s4)            # the row's: the constant's kind, and AND (8)
    lui   $a3, 0x0F3C            # a constant of precise halves (PGXP CPU mode)
    ori   $a3, $a3, 0x5A81
    andi  $t2, $t0, 1
    beq   $t2, $zero, 1f
    nop
    la    $a3, plain
    lw    $a3, 4($a3)            # one of the empty shadow
    nop
    andi  $t2, $t0, 2
    beq   $t2, $zero, 1f
    nop
    andi  $a3, $a3, 0xFFFF       # one of a low half alone
1:  andi  $t2, $t0, 0xF0         # the word's first value: one of plain's words
    srl   $t2, $t2, 2
    la    $t3, plain
    addu  $t3, $t3, $t2
    lw    $t2, 0($t3)
    nop
    sw    $t2, 0x4C($s5)         # (the handler's copy)
    sw    $t2, 0x40($s5)
    li    $s2, 300
    andi  $t3, $t0, 8
    bne   $t3, $zero, and_row
    nop
self:
    lw    $v0, 0x40($s5)
    nop
    or    $v0, $v0, $a3
    sw    $v0, 0x40($s5)         # back to its word
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    b     2f
    nop
and_row:
    lw    $v0, 0x40($s5)
    nop
    and   $v0, $a3, $v0
    sw    $v0, 0x40($s5)
    addiu $s2, $s2, -1
    bne   $s2, $zero, and_row
    nop
2:  lw    $t5, 0x40($s5)
    sw    $v0, 0($s6)
    sw    $t5, 4($s6)
    sw    $t2, 8($s6)
    sw    $a3, 12($s6)
    addiu $s6, $s6, 16
    addiu $s4, $s4, 4
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8011
    lw    $k0, 0x4C($k1)
    nop
    sw    $k0, 0x40($k1)         # the word's first value again
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # (the count of entries so far)
    lui   $k1, 0x8011
    andi  $k0, $k0, 1
    beq   $k0, $zero, log
    lui   $k0, 0                 # or, every other time, one of precise
    ori   $k0, $k0, 0xABCD       # halves the step moves
    sw    $k0, 0x40($k1)
    epc_ring_handler name=log

    .balign 4
plain:
    .word 0x00C0FFEE, 0x00010000, 0x00000000, 0xFFFF0000, 0x12340000, 0x0000FFFF, 0x7FFF8001, 0x80000000
rows:                            # the constant's kind: 0 precise, 1 empty, 3 a low half; 8: AND; 0xN0: the word's value
    .word 0x00, 0x11, 0x23, 0x30, 0x41, 0x53, 0x60, 0x71, 0x08, 0x19, 0x2B, 0x38, 0x49, 0x5B, 0x68, 0x70
rows_end:
