# Timer 2 interrupts landing in a self-loop that stores a constant through a
# pointer taken before the loop, loads a word by its own base and stores
# that copy on, the loaded register written again before the pass ends (its
# kind as a pass begins tells nothing of the word's). For each row of a
# table the pointer reaches the loaded word itself or the word after it,
# the loaded word holding the empty shadow (a copy of a word no store made)
# or the constant's; each row runs the one loop, so once every way into it
# is built a run meets the verdict a row before made with the pointer
# elsewhere. The loop's words are at 0x80110010 on. The handler logs each
# EPC as interp_block_irq's does.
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
    lui   $t1, 0x1234            # the constant: halves its value decides (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t2, 0($s4)            # the pointer's offset
    lw    $t3, 4($s4)            # the loaded word's start: 0 the empty shadow's, else the constant's
    la    $t4, plain
    beq   $t3, $zero, 1f
    lw    $t4, 0($t4)            # (slot) a word no store made: the empty shadow
    move  $t4, $t1
1:  sw    $t4, 0x10($s3)
    addu  $t2, $t2, $s3          # the pointer
    move  $a2, $s3               # the word's base
    li    $s2, 300
loop:
    sw    $t1, 0($t2)            # through the pointer
    lw    $v1, 0x10($a2)         # the word, by its own base
    addiu $s2, $s2, -1
    sw    $v1, 0x18($s3)         # its copy
    bne   $s2, $zero, loop
    andi  $v1, $v1, 0            # (slot) a kind no word's
    addiu $s4, $s4, 8
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 2
plain:
    .word 0x00C0FFEE
rows:                            # the pointer's offset, the word's start
    .word 0x14, 0
    .word 0x10, 1
    .word 0x14, 1
    .word 0x10, 0
    .word 0x10, 1
    .word 0x14, 0
    .word 0x10, 1
    .word 0x14, 0
    .word 0x10, 0
    .word 0x14, 0
    .word 0x10, 1
    .word 0x14, 0
rows_end:
