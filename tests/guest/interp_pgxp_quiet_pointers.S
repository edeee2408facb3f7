# Timer 2 interrupts landing in a self-loop whose passes run steady under
# guards, its stores not fixed: a count kept in a half (loaded, stepped,
# masked and stored back each pass), and two stores of registers no step
# writes (an SH of a register loaded from a seeded word, an SW of another)
# through pointers the pass loads from words of their own. Before each row
# the stores' words are given shadows other than the loop's stores leave
# (a store of the seeded register), so each run's first pass must write
# them, and the count's word is cleared. Some rows aim both stores at one
# word, or the SW at the count's word, or the SH at the word the SW's
# pointer is loaded from (the next pass's SW then goes elsewhere; last, so
# that the rows before it run steady as theirs begin). The handler copies
# the stores' words and the count's by a load and a store (their shadows
# with them) into rings of 64 at 0x80110400, 0x80110500 and 0x80110600;
# where the row's switch says so it ends the loop with the pass it landed
# in; then it logs each EPC as interp_block_irq's does. Each row's registers and its words as the
# loop's end left them are stored at 0x80110800 on, sixteen words a row.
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
    addiu $v1, $s6, 0x80         # the count's half at 0x8011008A
    timer2_irq_start 1013

row:
    lw    $t0, 0($s7)            # the SH's word
    lw    $t1, 4($s7)            # the SW's word
    lw    $s2, 8($s7)            # the passes
    lw    $a2, 12($s7)           # the SW's value
    lw    $t9, 16($s7)           # the switches
    addu  $t0, $t0, $s6
    addu  $t1, $t1, $s6
    sw    $t0, 0x30($s6)         # for the handler
    sw    $t1, 0x34($s6)
    andi  $t9, $t9, 1
    sw    $t9, 0x38($s6)
    lw    $a1, 0x24($s6)         # (the test's seed: halves with fractions)
    nop
    sw    $a1, 0($t0)            # shadows the loop's stores do not leave
    sw    $a1, 0($t1)
    sw    $t0, 0x10($s6)         # the pointers' words
    sw    $t1, 0x14($s6)
    sw    $a2, 0x3C($s6)
    lw    $a2, 0x3C($s6)
    sw    $zero, 8($v1)          # the count from 0, of no row's kinds before
inner:
    lw    $v0, 0x10($s6)
    lw    $a0, 0x14($s6)
    sh    $a1, 0($v0)            # a register no step writes, through a loaded pointer
    lhu   $v0, 10($v1)           # the count
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 10($v1)
    addiu $s2, $s2, -1
    bgtz  $s2, inner
    sw    $a2, 0($a0)            # delay slot store, through the other pointer
    sw    $v0, 0($s5)
    sw    $a0, 4($s5)
    sw    $a1, 8($s5)
    sw    $a2, 12($s5)
    lw    $t2, 0($t0)            # the words as the loop's end left them
    lw    $t3, 0($t1)
    lw    $t4, 8($v1)
    sw    $t2, 16($s5)
    sw    $t3, 20($s5)
    sw    $t4, 24($s5)
    addiu $s7, $s7, 20
    bne   $s7, $fp, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: the words copied by a load and a store (their shadows with
# them) into the rings; then the EPC ring.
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
    lw    $t1, 0x30($t0)
    nop
    lw    $t1, 0($t1)
    nop
    sw    $t1, 0x400($k0)
    lw    $t1, 0x34($t0)
    nop
    lw    $t1, 0($t1)
    nop
    sw    $t1, 0x500($k0)
    lw    $t1, 0x88($t0)
    nop
    sw    $t1, 0x600($k0)
    lw    $t0, 0x38($t0)         # the switch: end the loop with this pass
    nop
    beq   $t0, $zero, 1f
    nop
    move  $s2, $zero
1:  lw    $t1, 0x184($k1)
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
# Offsets from 0x80110000: 0x40 on, the rows' own words; 0x14, the SW's
# pointer word; 0x88, the count's word.
rows:                            # the SH's word, the SW's word, the passes, the SW's value, the switches
    .word 0x40, 0x44, 3000, 0x12345678, 0
    .word 0x48, 0x4C, 3000, 0x00007FFF, 1
    .word 0x50, 0x50, 3000, 0xFFFF8000, 0
    .word 0x54, 0x54, 3000, 0x00010000, 1
    .word 0x60, 0x88, 3000, 0x00000005, 0
    .word 0x64, 0x68, 3000, 0xABCD0000, 1
    .word 0x6C, 0x70, 3000, 0x00000000, 0
    .word 0x14, 0x58, 3000, 0x8011005C, 0
rows_end:
