# Timer 2 interrupts landing in a self-loop that ORs a constant of precise
# halves into a word of the empty shadow and stores the result back: from
# the second pass the word holds the result, of a low half alone precise
# (the constant's low 11 bits are the result's). By the row's switch at
# 0x80110048 the handler leaves the word (0) or puts there a value of the
# same kind, a high half of the empty shadow and a precise low one: 2,
# which the OR moves to a result of neither half precise (1), or 3, which
# it leaves (2); then logs each EPC as interp_block_irq's does. Each row's
# registers and words land at 0x80110800 on, four words a row; the loop's
# word is at 0x80110040.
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
    ori   $a3, $zero, 1          # the constant: both halves precise (PGXP CPU mode)
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t0, 0($s4)            # the row's switch
    lw    $t2, 4($s4)            # the word's first value, of the empty shadow
    sw    $t0, 0x48($s5)
    sw    $t2, 0x40($s5)
    li    $s2, 300
self:
    lw    $v0, 0x40($s5)
    nop
    or    $v0, $v0, $a3
    sw    $v0, 0x40($s5)         # back to its word
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    sw    $zero, 0x48($s5)
    lw    $t5, 0x40($s5)
    sw    $v0, 0($s6)
    sw    $t5, 4($s6)
    sw    $t2, 8($s6)
    sw    $t0, 12($s6)
    addiu $s6, $s6, 16
    addiu $s4, $s4, 8
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8011
    lw    $k0, 0x48($k1)
    nop
    beqz  $k0, log
    addiu $k0, $k0, -1
    bnez  $k0, 1f
    ori   $k1, $zero, 3          # (slot) 2: a low half the OR leaves
    ori   $k1, $zero, 2          # 1: one it moves
1:  la    $k0, plain
    lw    $k0, 0($k0)            # the high half, of the empty shadow
    nop
    or    $k0, $k0, $k1          # the low half alone precise: the result's kind
    lui   $k1, 0x8011
    sw    $k0, 0x40($k1)
    epc_ring_handler name=log

    .balign 4
plain:                           # a word of the empty shadow
    .word 0x12340000
rows:                            # the handler's switch, the word's first value
    .word 0, 0x12340000
    .word 1, 0x12340000
    .word 2, 0x56780000
    .word 1, 0x56780000
    .word 2, 0x12340000
    .word 0, 0x00010000
    .word 1, 0x00010000
rows_end:
