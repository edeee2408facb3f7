# Timer 2 interrupts landing in self-loops that keep a pointer in a word,
# load it on each pass, store a constant through it and step it. The first
# loop stores the stepped pointer back by the base and offset it loads it
# with; the second to the same word by another register of the same value;
# the third to the word after it, so its pointer holds and its word is never
# written. Each loop runs once for each row of a table of the pointer's
# starts. The loops' words are at 0x80110000 on: the pointers' at 0x40 and
# 0x44, what they store through from 0x100 on. The handler logs each EPC as
# interp_block_irq's does.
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

    lui   $s3, 0x8011            # data on a page of its own
    move  $a2, $s3               # the same base in another register
    lui   $t1, 0x1234            # the constant: halves its value decides (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t2, 0($s4)            # the pointer's start, of a word no store made
    nop

    sw    $t2, 0x40($s3)
    addiu $a0, $t2, 4 * 80       # where the pointer ends
moved:
    lw    $v0, 0x40($s3)
    nop
    sw    $t1, 0($v0)            # through the pointer
    addiu $v0, $v0, 4
    bne   $v0, $a0, moved
    sw    $v0, 0x40($s3)         # (slot) back by its own base and offset

    sw    $t2, 0x40($s3)
    addiu $a0, $t2, 4 * 80       # where the pointer ends
aliased:
    lw    $v0, 0x40($s3)
    nop
    sw    $t1, 0($v0)
    addiu $v0, $v0, 4
    bne   $v0, $a0, aliased
    sw    $v0, 0x40($a2)         # (slot) back through the other register

    sw    $t2, 0x40($s3)
    li    $s2, 80                # (the pointer holds: a count ends it)
held:
    lw    $v0, 0x40($s3)
    nop
    sw    $t1, 0($v0)
    addiu $v0, $v0, 4
    addiu $s2, $s2, -1
    bne   $s2, $zero, held
    sw    $v0, 0x44($s3)         # (slot) beside it: the pointer holds

    addiu $s4, $s4, 4
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 2
rows:                            # the pointer's starts
    .word 0x80110100, 0x80110104, 0x80110108, 0x8011010C, 0x80110110, 0x80110114
    .word 0x80110118, 0x8011011C, 0x80110120, 0x80110124, 0x80110128, 0x8011012C
rows_end:
