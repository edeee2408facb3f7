# Timer 2 interrupts ending self-loops that wait for the handler's count
# (at 0x80000100, read on every pass) while turning three registers of one
# value round through a fourth, and store a word no turn moves (no poll of
# the count alone): every pass begins with the same values and words, but
# each register's kind comes back only every third pass. For
# each value of a table (a sign bit, 16-bit, wide, 0) the three are a LUI's
# precise halves, a word no store made (at 0x80010400 on) and a word the
# test seeds with a precise shadow (at 0x80010404 on); the loop runs for
# three of the handler's entries, then the four registers are stored at
# 0x80110800 on, four words a row. The handler logs each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"

    .macro turn_row value, at
    li    $a0, \value
    lw    $a1, \at($s3)
    lw    $a2, \at+4($s3)
    addiu $s2, $s2, 3
1:  move  $t3, $a0
    move  $a0, $a1
    move  $a1, $a2
    move  $a2, $t3
    sw    $s2, 0x40($s6)         # (a store: no poll of the count alone)
    lw    $t0, 0x100($s1)
    nop
    sltu  $t0, $t0, $s2
    bne   $t0, $zero, 1b
    nop
    sw    $a0, 0($s5)
    sw    $a1, 4($s5)
    sw    $a2, 8($s5)
    sw    $t3, 12($s5)
    addiu $s5, $s5, 16
    .endm

    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s3, words
    li    $s2, 0                 # the handler's count the next loop waits for
    timer2_irq_start 0x1234

    turn_row 0x80000000, 0
    turn_row 0x00007FFE, 8
    turn_row 0x12345678, 16
    turn_row 0, 24

    timer2_irq_stop

    handler_vector               # copied to 0x80000080
    epc_ring_handler

    .org 0x400
words:                           # by value: unseeded, then seeded
    .word 0x80000000, 0x80000000
    .word 0x00007FFE, 0x00007FFE
    .word 0x12345678, 0x12345678
    .word 0, 0
