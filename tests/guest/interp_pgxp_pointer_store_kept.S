# Timer 2 interrupts landing in a self-loop that loads a pointer on each
# pass, stores a constant of precise halves through it and loads a word
# cleared to zero of no shadow into a register it leaves alone. Each row
# of a table picks the pointer's slot (the base it is loaded by) and what
# the slot holds: a word apart from the loaded one, or that word itself,
# whose load then takes the constant's shadow from the second pass on.
# Rows turn the base with the slot's word kept, and the slot's word with
# the base kept, so a run begins where the row before left the other as
# its words' test last found it. After each row's loop the loaded register
# and the words it may store to are logged. A second loop stores the
# constant through a base it steps, for rows of starts. Both tables run
# six times. The words are at 0x80110000 on, the rows' logs at 0x80110800
# on (16 bytes a row, each lap of the table over the last), the second
# loop's words from 0x80110100 on. The handler logs each EPC as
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
    lui   $s5, 0x1234            # the constant: halves its value decides (PGXP CPU mode)
    ori   $s5, $s5, 0x5678
    li    $s2, 6                 # the table's laps
lap:
    addiu $s6, $s3, 0x800        # each row's log
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t1, 0($s4)            # the pointer's slot
    lw    $t2, 4($s4)            # the word it leads to
    lw    $v0, 8($s4)            # the passes
    sw    $t2, 0($t1)
    sw    $zero, 0x10($s3)       # the loaded word, and the others it may lead to
    sw    $zero, 0x20($s3)
    sw    $zero, 0x30($s3)
    addiu $a2, $s3, 0x10
    move  $a0, $t1
    move  $v1, $zero
    move  $t0, $zero
loop:
    lw    $v1, 0($a0)            # the pointer
    lw    $t0, 0($a2)            # the word cleared
    addiu $v0, $v0, -1
    bnez  $v0, loop
    sw    $s5, 0($v1)            # the constant through the pointer

    sw    $t0, 0($s6)            # the loaded register as the loop left it
    lw    $t3, 0x10($s3)
    lw    $t4, 0x20($s3)
    lw    $t5, 0x30($s3)
    sw    $t3, 4($s6)
    sw    $t4, 8($s6)
    sw    $t5, 12($s6)
    addiu $s4, $s4, 12
    bne   $s4, $s7, row
    addiu $s6, $s6, 16
    addiu $s2, $s2, -1
    bnez  $s2, lap
    nop

lap2:
    la    $s4, steps
    la    $s7, steps_end
step:
    lw    $a1, 0($s4)            # the stepped base's start
    lw    $v0, 4($s4)            # the passes
    nop
loop2:
    sw    $s5, 0($a1)            # the constant through the stepped base
    addiu $v0, $v0, -1
    bnez  $v0, loop2
    addiu $a1, $a1, 4
    addiu $s4, $s4, 8
    bne   $s4, $s7, step
    nop
    addiu $s2, $s2, 1
    slti  $t1, $s2, 6
    bnez  $t1, lap2
    nop

    timer2_irq_stop

# The rows: the pointer's slot, the word it leads to, the passes.
    .align 2
rows:
    .word 0x80110040, 0x80110020, 20
    .word 0x80110044, 0x80110010, 20   # the base turned onto the loaded word
    .word 0x80110040, 0x80110020, 20
    .word 0x80110040, 0x80110010, 20   # the slot's word turned onto it
    .word 0x80110040, 0x80110030, 12
    .word 0x80110044, 0x80110030, 20
    .word 0x80110040, 0x80110010, 20   # the base turned, the other slot onto it
    .word 0x80110044, 0x80110020, 7
    .word 0x80110044, 0x80110010, 20   # the slot's word turned
    .word 0x80110044, 0x80110030, 3
    .word 0x80110040, 0x80110010, 5
    .word 0x80110040, 0x80110020, 30
    .word 0x80110044, 0x80110010, 4
    .word 0x80110044, 0x80110020, 9
    .word 0x80110040, 0x80110010, 9
    .word 0x80110040, 0x80110030, 40
rows_end:

# The second loop's starts and passes.
steps:
    .word 0x80110100, 20
    .word 0x80110180, 9
    .word 0x80110104, 33
    .word 0x80110200, 3
steps_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
