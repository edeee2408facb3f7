# Timer 2 interrupts landing in a self-loop that loads a pointer on each
# pass, stores a constant of precise halves through it and loads a word
# through a base it leaves alone. The handler turns, by row, the pointer's
# slot's word or the load's base between two of a table's words, one apart
# from the stored word and one onto it (whose word it clears then), and
# keeps the loaded register and the pointer in rings: a take after the
# handler meets the registers or the slot's word the words' test last
# held on turned, with the loaded register's kind as it was, and the
# handler's next entry reads what the passes since gave it. The words are
# at 0x80110000 on (the pointers' table at 0x80110050), each row's log at
# 0x80110800 on (16 bytes a row, each lap over the last); the handler
# logs each EPC as interp_block_irq's does, and $t0 and $v1 in rings at
# 0x80001000 and 0x80001400.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    sw    $zero, 0x104($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s3, 0x8011            # data on a page of its own
    lui   $s5, 0x1234            # the constant: halves its value decides (PGXP CPU mode)
    ori   $s5, $s5, 0x5678
    li    $s2, 3                 # the table's laps
lap:
    addiu $s6, $s3, 0x800
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t1, 0($s4)            # the slot's two words, the base's two
    lw    $t2, 4($s4)
    lw    $t3, 8($s4)
    lw    $t4, 12($s4)
    sw    $t1, 0x50($s3)
    sw    $t2, 0x54($s3)
    sw    $t3, 0x58($s3)
    sw    $t4, 0x5C($s3)
    sw    $zero, 0x10($s3)       # the words the loop may load or store
    sw    $zero, 0x20($s3)
    sw    $zero, 0x30($s3)
    lw    $t1, 0x50($s3)         # the slot and the base as the handler turns them
    lw    $a2, 0x58($s3)
    sw    $t1, 0x40($s3)
    addiu $a0, $s3, 0x40
    lw    $v0, 16($s4)           # the passes
    lw    $t4, 20($s4)           # what the handler turns: 1 the slot's word, 2 the base
    move  $v1, $zero
    move  $t0, $zero
    sw    $t4, 0x104($s1)
loop:
    lw    $v1, 0($a0)            # the pointer
    lw    $t0, 0($a2)            # the loaded word
    addiu $v0, $v0, -1
    bnez  $v0, loop
    sw    $s5, 0($v1)            # the constant through the pointer

    sw    $zero, 0x104($s1)
    sw    $t0, 0($s6)            # the loaded register as the loop left it
    lw    $t3, 0x10($s3)
    lw    $t4, 0x20($s3)
    lw    $t5, 0x30($s3)
    sw    $t3, 4($s6)
    sw    $t4, 8($s6)
    sw    $t5, 12($s6)
    addiu $s4, $s4, 24
    bne   $s4, $s7, row
    addiu $s6, $s6, 16
    addiu $s2, $s2, -1
    bnez  $s2, lap
    nop

    timer2_irq_stop

# The rows: the slot's words (the first the loop begins with), the base's
# words (likewise), the passes, what the handler turns.
    .align 2
rows:
    .word 0x80110020, 0x80110010, 0x80110010, 0x80110010, 1500, 1
    .word 0x80110030, 0x80110030, 0x80110010, 0x80110030, 1500, 2
    .word 0x80110010, 0x80110020, 0x80110010, 0x80110010, 900, 1
    .word 0x80110020, 0x80110020, 0x80110030, 0x80110020, 900, 2
    .word 0x80110030, 0x80110010, 0x80110010, 0x80110010, 40, 1
    .word 0x80110020, 0x80110010, 0x80110010, 0x80110010, 2000, 1
rows_end:

    handler_vector               # copied to 0x80000080

# Turns the slot's word or the base (by 0x80000104) to the table's other
# word, clearing the word it turns onto.
handler:
    lui   $k1, 0x8000
    epc_ring_count $t0, $v1
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    lui   $k1, 0x8000
    lw    $k0, 0x104($k1)
    nop
    beqz  $k0, out
    addiu $k0, $k0, -1
    bnez  $k0, turn_base
    nop
    lw    $k0, 0($a0)
    lw    $k1, 0x50($s3)
    nop
    bne   $k0, $k1, 1f
    nop
    lw    $k1, 0x54($s3)
1:  sw    $k1, 0($a0)
    b     out
    sw    $zero, 0($k1)
turn_base:
    lw    $k1, 0x58($s3)
    nop
    beq   $a2, $k1, 2f
    nop
    b     3f
    lw    $a2, 0x58($s3)
2:  lw    $a2, 0x5C($s3)
3:  sw    $zero, 0($a2)
out:
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
