# Timer 2 interrupts landing in a self-loop whose passes run steady under
# guards, storing to words values that change each pass, words no step
# of the pass loads: a counter going up by 7, XORed with a constant
# (past 0xFFFF a few passes before some rows' ends, so that guard fails
# part-way through a run), its sign taken by a mask a LUI made, XORed with
# the constant again and with a word loaded before the loop, stored at
# 0x80110040 on, a word a row; and a sum of the counter's low bits, whose
# kind carries a scalar (its value), at 0x80110100 on. The handler loads
# the row's words and stores them in rings of 64 at 0x80110400 and
# 0x80110500 (their shadows as the interrupt found them, before or after
# the pass's stores); where the row's switch says so it ends the loop with
# the pass it landed in (the last words' shadows then the ones the run's
# stop left, where it landed past the stores); in others the first word is
# the delay slot store's, which the pass stores to twice, or the word a
# later step of another base stores a register of a shadow its value does
# not give to (the test seeds the word at 0x80110024 it is loaded from);
# then it logs each EPC as interp_block_irq's does. Each row's registers
# are stored at 0x80110800 on, sixteen words a row, with the row's two
# words as the loop's end left them (loaded back, their shadows with them).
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
    addiu $s3, $s6, 0x40         # the rows' words
    lw    $t4, 0x24($s6)         # (the test's seed: halves with fractions)
    timer2_irq_start 1013

row:
    lw    $t0, 0($s7)            # the counter's start
    lw    $a0, 4($s7)            # the constant
    lw    $s2, 8($s7)            # the passes
    lw    $s4, 12($s7)           # mixed in, from a load before the loop
    lw    $t9, 16($s7)           # the switches
    andi  $t2, $t9, 2
    beq   $t2, $zero, 1f
    move  $t3, $s3               # the row's word
    addiu $t3, $s6, 0x28         # or the delay slot store's
1:  andi  $t2, $t9, 4
    beq   $t2, $zero, 1f
    nop
    addiu $t3, $s6, 0x2C         # or the seeded register's
1:  sw    $t3, 0x30($s6)         # for the handler
    andi  $t9, $t9, 1
    sw    $t9, 0x34($s6)
    sw    $s4, 0x20($s6)
    lw    $s4, 0x20($s6)
    lui   $a3, 0x8000            # the sign's mask
inner:
    addiu $t0, $t0, 7
    xor   $a1, $t0, $a0          # moves with the counter: a guard
    and   $v0, $a1, $a3          # the sign alone
    xor   $v0, $v0, $a0          # the constant's bits decide its kind
    xor   $t1, $s4, $v0
    addu  $t1, $t1, $t0          # changes each pass
    sw    $t1, 0($t3)
    andi  $t6, $t0, 0x7FF        # the counter's low bits
    addiu $t7, $t6, 3
    addiu $t8, $t7, 5            # a 16-bit sum of them: its scalar its value
    sw    $t8, 0xC0($t3)
    sw    $t4, 0x2C($s6)         # a word of a shadow its value does not give
    addu  $t5, $t1, $t0
    addiu $s2, $s2, -1
    bgtz  $s2, inner
    sw    $a1, 0x28($s6)         # delay slot store
    sw    $t0, 0($s5)
    sw    $a1, 4($s5)
    sw    $v0, 8($s5)
    sw    $t1, 12($s5)
    sw    $t5, 16($s5)
    sw    $s4, 20($s5)
    sw    $a0, 24($s5)
    lw    $t2, 0($t3)            # the row's words as the loop's end left them
    lw    $t1, 0xC0($t3)
    sw    $t2, 28($s5)
    sw    $t1, 32($s5)
    addiu $s3, $s3, 4
    addiu $s7, $s7, 20
    bne   $s7, $fp, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: the stored words copied by a load and a store (their
# shadows with them) into the rings; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lw    $k0, 0x100($k1)        # the interrupts so far
    nop
    andi  $k0, $k0, 63
    sll   $k0, $k0, 2
    lui   $t0, 0x8011
    addu  $k0, $k0, $t0
    lw    $t0, 0x30($t0)
    nop
    lw    $t1, 0xC0($t0)
    lw    $t0, 0($t0)
    sw    $t1, 0x500($k0)
    sw    $t0, 0x400($k0)
    lui   $t0, 0x8011
    lw    $t0, 0x34($t0)         # the switch: end the loop with this pass
    nop
    beq   $t0, $zero, 1f
    nop
    move  $s2, $zero
1:  lw    $t1, 0x184($k1)
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
# The switches: bit 0 ends the loop in the handler; bit 1 stores the row's
# word at the delay slot store's, a step of another base; bit 2 at the word
# a later step of another base stores the seeded register to.
rows:                            # the counter's start, the constant, the passes, the word mixed in, the switches
    .word 0xAE3E, 0, 3000, 0x1234, 0
    .word 0xAE1B, 2, 3000, 0x00010000, 0
    .word 0xAE61, 0x10000, 3000, 0x7FFF, 0
    .word 0x100, 0, 3000, 0xFFFF8000, 0
    .word 0x7FFFF000, 0x7FF00000, 3000, 0x5, 0
    .word 0xAE50, 0x10000, 3000, 0, 0
    .word 0x100, 0, 3000, 0x1234, 1
    .word 0x200, 0x10000, 3000, 0x7FFF, 1
    .word 0x300, 2, 3000, 0xFFFF8000, 1
    .word 0x400, 0, 3000, 0x00010000, 1
    .word 0x500, 0x10000, 3000, 0x5, 1
    .word 0x600, 2, 3000, 0, 1
    .word 0xAE3E, 0, 3000, 0x1234, 2
    .word 0x700, 0x10000, 3000, 0x7FFF, 3
    .word 0xAE3E, 0, 3000, 0x1234, 4
    .word 0x800, 0x10000, 3000, 0x7FFF, 5
rows_end:
