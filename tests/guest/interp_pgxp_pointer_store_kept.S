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
    .set POINTER_TURNED, 0
    .include "interp_pgxp_pointer_slot.inc"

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
