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
    .set POINTER_TURNED, 1
    .include "interp_pgxp_pointer_slot.inc"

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
