# Timer 2 interrupts landing in three self-loops whose passes run steady
# under guards of every form a guard's sources' kinds may leave it: a
# counter going up by 7, XORed with a constant (two registers), XORed and
# masked with immediates (its halves by its value alone), and sums of
# those, a difference and a sum with an immediate whose low halves carry
# or borrow at some pass (their halves both precise only where they do
# not). The first loop loads a word and stores a sum XORed into it back
# (its value changing each pass), the second stores nothing; the third
# masks a count of precise halves with immediates dropping one of its low
# 11 bits (the results' low halves precise only on passes where that bit
# is clear or the result's low half is 0). For each row of a table: the
# counter's start, placed so that a result's halves change a few passes
# before the row's end or part-way, the constant and what the handler
# does, by the switch at 0x80110100: bit 0 moves the counter back under
# 0x10000, bit 1 stores a LUI's word over the one the first loop loads
# (its shadow of other halves). Each row's registers are stored at
# 0x80110800 on, 24 words a row; the loops' words are at 0x80110024 on.
# The handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the words, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s7, rows
    la    $fp, rows_end
    timer2_irq_start 1013

row:
    lw    $t0, 0($s7)            # the counter's start
    lw    $a0, 4($s7)            # the constant
    lw    $t9, 8($s7)            # the switch
    lw    $s2, 12($s7)           # the passes
    sw    $t9, 0x100($s6)
    sw    $zero, 0x24($s6)
    move  $s3, $s2
stored:
    lw    $s4, 0x24($s6)         # the word stored back
    addiu $t0, $t0, 7
    xor   $a1, $t0, $a0          # two registers' bitwise step
    xori  $t2, $t0, 0x5A5A       # an immediate's
    andi  $t3, $t0, 0xFFF0       # 0 where the counter's low half is under 0x10
    addu  $t4, $a1, $t2          # carries part-way
    subu  $t6, $t2, $a1          # borrows part-way
    addiu $t7, $a1, 0x2345       # carries part-way
    xor   $t1, $s4, $t4
    sw    $t1, 0x24($s6)
    addiu $s2, $s2, -1
    bne   $s2, $zero, stored
    sw    $t3, 0x28($s6)         # delay slot store
    sw    $t0, 0($s5)
    sw    $a1, 4($s5)
    sw    $t2, 8($s5)
    sw    $t3, 12($s5)
    sw    $t4, 16($s5)
    sw    $t6, 20($s5)
    sw    $t7, 24($s5)
    sw    $t1, 28($s5)
    lw    $t0, 0($s7)            # the same start for the loop that stores nothing
quiet:
    addiu $t0, $t0, 7
    xor   $a1, $t0, $a0
    xori  $t2, $t0, 0x5A5A
    andi  $t3, $t0, 0xFFF0
    addu  $t4, $a1, $t2
    subu  $t6, $t2, $a1
    addiu $s3, $s3, -1
    bne   $s3, $zero, quiet
    addiu $t7, $a1, 0x2345       # in the slot
    sw    $t0, 32($s5)
    sw    $a1, 36($s5)
    sw    $t2, 40($s5)
    sw    $t3, 44($s5)
    sw    $t4, 48($s5)
    sw    $t6, 52($s5)
    sw    $t7, 56($s5)
    sw    $a0, 60($s5)
    lw    $t0, 0($s7)
    lw    $s3, 12($s7)
    andi  $t0, $t0, 0x7FFF       # the count below carries out of no low half
    ori   $t5, $zero, 0          # precise halves
    addu  $t5, $t5, $t0          # and so its sum's
masked:
    addiu $t5, $t5, 7
    andi  $t3, $t5, 0xFBFF       # low half precise while bit 10 is clear
    andi  $t6, $t5, 0x0400       # while 0, else where the low 10 bits are
    sw    $t3, 0x30($s6)
    addiu $s3, $s3, -1
    bne   $s3, $zero, masked
    sw    $t6, 0x34($s6)
    sw    $t5, 64($s5)
    sw    $t3, 68($s5)
    sw    $t6, 72($s5)
    addiu $s7, $s7, 16
    bne   $s7, $fp, row
    addiu $s5, $s5, 0x60

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the words or the count changed; then the
# EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    lui   $k1, 0x8000
    lw    $t0, 0x180($k1)        # the counter, kept while the handler runs
    nop
    andi  $t0, $t0, 0xFFFF       # back under 0x10000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    lui   $t0, 0x0001            # a LUI's word over the stored-back one
    sw    $t0, 0x24($k1)
2:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # the counter's start, the constant, the switch, the passes
    .word 0x3A00, 0, 0, 3000     # (the sum carries and the difference borrows part-way)
    .word 0x7000, 0, 2, 3000
    .word 0xAE3E, 0, 0, 3000     # (past 0xFFFF some passes before the end)
    .word 0xAE1B, 2, 1, 3000
    .word 0xA000, 0x10, 3, 3000
    .word 0xD000, 0x10000, 2, 3000
    .word 0x7FFFF000, 0x7FF00000, 0, 3000
    .word 0xFFF0, 0, 1, 3000
rows_end:
