# Timer 2 interrupts landing in a self-loop that sets a pointer's word to
# one pointer, loads it and the word it points at, stores the count
# through it and sets the word to another pointer, both ADDIUs of a
# register no step writes put there through another base of the same
# value: each pass stores through the first pointer into a word the next
# pass loads, while the word holds the second as a pass ends. Each row
# clears the words both point at first. The handler logs each EPC as
# interp_block_irq's does. The loop's words are at 0x80110040 on, what it
# stores through from 0x80110100 on; each row's registers and words land
# at 0x80110800 on, four words a row.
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
    move  $a3, $s3               # the same base in another register
    addiu $s6, $s3, 0x800        # each row's words
    addiu $a2, $s3, 0x100        # the pointers: both halves precise (PGXP CPU mode)
    addiu $t3, $s3, 0x180
    li    $s4, 6                 # the rows
row:
    sw    $zero, 0x100($s3)
    sw    $zero, 0x180($s3)
    sw    $t3, 0x40($s3)
    li    $s2, 300
twice:
    sw    $a2, 0x40($a3)         # the first pointer
    lw    $v0, 0x40($s3)
    lw    $t4, 0x100($s3)        # the word it points at, as the last pass left it
    sw    $s2, 0($v0)            # the count through it
    addiu $s2, $s2, -1
    bne   $s2, $zero, twice
    sw    $t3, 0x40($a3)         # (slot) the second
    lw    $t5, 0x100($s3)
    lw    $t6, 0x180($s3)
    lw    $t7, 0x40($s3)
    sw    $v0, 0($s6)
    sw    $t5, 4($s6)
    sw    $t6, 8($s6)
    sw    $t7, 12($s6)
    addiu $s6, $s6, 16
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
