# Timer 2 interrupts landing in a loop of legs not in a ring, entered
# again and again, as csmith's programs leave one: the top leg loads a
# word a LUI's pointer was stored in (both halves precise) through a base
# no leg writes; the next stores a copy of it at 0x80110600 and adds it
# into a register; one pass in 16 the path turns through a leg that stores
# zero into the word's low half and its top byte through a base no leg
# writes either (beside the loaded word or onto it, so that the passes
# after load a word of neither half precise), and the word as that pass
# loaded it at 0x80110400. Each entry the pointer is stored again from the
# LUI. For each row of a table (the entries, the loop's passes an entry,
# the stores' base, the count the loop ends at) the loop runs, each row's
# registers, the copy and the loaded word then stored at 0x80110800 on,
# four words a row: the last row's loop ends two passes after such a
# leg's, its first entry's run of legs begun over the precise word. The
# loaded word is at 0x80110100. The handler stores the pointer again from
# the LUI, logs the loaded register, the sum and the copy (at 0x80111000
# on, four words an entry) and each EPC as epc_ring_handler's.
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

    lui   $s3, 0x8011
    addiu $s3, $s3, 0x100        # the loaded word's base
    lui   $s6, 0x8011
    addiu $s6, $s6, 0x800        # each row's registers
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t7, 0($s4)            # the entries
    lw    $s5, 4($s4)            # the passes an entry
    lw    $t5, 8($s4)            # the stores' base
    lw    $t9, 12($s4)           # the count the loop ends at
    move  $a2, $zero
entry:
    lui   $t0, 0x8011            # a pointer of both halves precise
    addiu $t0, $t0, 0x180
    sw    $t0, 0($s3)
    move  $s2, $s5
    b     legs
    nop

    .balign 64
legs:
    lw    $v0, 0($s3)            # the word: the pointer, or the one stored over it
    andi  $t1, $s2, 15
    beq   $t1, $zero, 2f         # one pass in 16 the other way: legs, no ring
    nop
    sw    $v0, 0x500($s3)        # the word's copy, its shadow with it
    b     3f
    addu  $a2, $a2, $v0          # slot
2:  sh    $zero, 0($t5)          # the low half, no shadow
    sb    $zero, 3($t5)          # the top byte, no shadow
    sw    $v0, 0x300($s3)        # the word as this pass loaded it, its shadow with it
3:  addiu $s2, $s2, -1
    bne   $s2, $t9, legs
    nop

    addiu $t7, $t7, -1
    bne   $t7, $zero, entry
    nop

    lw    $t1, 0($s3)
    lw    $t2, 0x500($s3)        # the copy, its shadow with it
    sw    $v0, 0($s6)            # the last load's register, its shadow with it
    sw    $a2, 4($s6)
    sw    $t2, 8($s6)
    sw    $t1, 12($s6)
    addiu $s4, $s4, 16
    bne   $s4, $s7, row
    addiu $s6, $s6, 16

    timer2_irq_stop

    .balign 4
rows:                            # the entries, the passes an entry, the stores' base, the end
    .word 2, 300, 0x80110200, 0  # apart from the loaded word
    .word 1, 303, 0x80110100, 0  # the loaded word
    .word 1, 303, 0x80110100, 270
rows_end:

    handler_vector               # copied to 0x80000080

# The handler: the pointer stored again, the loaded register, the sum and
# the copy logged, their shadows with them (at 0x80111000 on, by its
# count); then the EPC ring.
handler:
    lui   $k0, 0x8011
    addiu $k1, $k0, 0x180
    sw    $k1, 0x100($k0)        # the pointer again from the LUI
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the count, as epc_ring_handler keeps it
    nop
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 4
    lui   $k1, 0x8011
    addu  $k0, $k0, $k1
    sw    $v0, 0x1000($k0)
    sw    $a2, 0x1004($k0)
    lw    $k1, 0x600($k1)        # the copy, its shadow with it
    nop
    sw    $k1, 0x1008($k0)
    epc_ring_handler logs
