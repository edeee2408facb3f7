# Timer 2 interrupts landing in a self-loop whose passes run steady under
# guards, as csmith's programs leave one: a counter going up by 7, XORed
# with a constant, its sign taken by a mask a LUI made, XORed with the
# constant again and with a word the loop loads, which it stores back
# (its value changing each pass), a sum of that and the counter, and the
# XOR stored in the branch's slot. For each row of a table: the counter's
# start, where it goes past 0xFFFF a few passes before the row's end (the
# XOR's halves then change part-way through a run), the constant and what
# the handler does, by the switch at 0x80110100: bit 0 moves the counter
# back under 0x10000, bit 1 stores a LUI's word over the one the loop
# loads (its shadow of other halves). Each row's registers are stored at
# 0x80110800 on, sixteen words a row; the loop's words are at 0x80110024
# on. The handler logs each EPC as interp_block_irq's does.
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
    lui   $a3, 0x8000            # the sign's mask
    sw    $zero, 0x24($s6)
inner:
    lw    $s4, 0x24($s6)         # the word stored back
    addiu $t0, $t0, 7
    xor   $a1, $t0, $a0          # moves with the counter: a guard
    and   $v0, $a1, $a3          # the sign alone
    xor   $v0, $v0, $a0          # the constant's bits decide its kind
    xor   $t1, $s4, $v0
    sw    $t1, 0x24($s6)
    addu  $t5, $t1, $t0          # past 0xFFFF part-way
    addiu $s2, $s2, -1
    bne   $s2, $zero, inner
    sw    $a1, 0x28($s6)         # delay slot store
    sw    $t0, 0($s5)
    sw    $a1, 4($s5)
    sw    $v0, 8($s5)
    sw    $t1, 12($s5)
    sw    $t5, 16($s5)
    sw    $s4, 20($s5)
    sw    $a0, 24($s5)
    addiu $s7, $s7, 16
    bne   $s7, $fp, row
    addiu $s5, $s5, 64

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
    .word 0xAE3E, 0, 0, 3000     # (past 0xFFFF some passes before the end)
    .word 0xAE1B, 2, 1, 3000
    .word 0xAE61, 0x10000, 2, 3000
    .word 0xAE06, 0, 3, 3000
    .word 0x7FFFF000, 0x7FF00000, 2, 3000
    .word 0xAE50, 0x10000, 1, 3000
rows_end:
