# A delay loop as csmith's programs leave one, in a function an outer loop
# calls under timer 2 interrupts: the outer loop loads a word, flips bits of
# it with an XORI and stores it back, calls the function, then multiplies
# (a unit step: no loop of legs forms) and stores the product. The function
# sets an 8-bit count and steps it once; the loop on itself masks the count,
# loads a word, branches while the count is not 0 and steps it again in the
# branch's slot, so that its last pass takes the count past 0 to -1 after
# its exit is decided. Two rows of outer laps. The handler logs each EPC as
# epc_ring_handler's. Results at 0x80110000 on.
    .macro called_words
    addiu $a1, $a2, 0x10
    .endm
    .macro called_word
    li    $t0, 0x0FF7
    sw    $t0, 0($a1)
    .endm
    .macro called_product
    mult  $v1, $s3
    .endm
    .macro called_result
    sw    $a0, 0x34($a2)
    .endm
    .macro called
    li    $v0, 14
    addiu $v0, $v0, -1
delay:
    andi  $v0, $v0, 0xFF
    lw    $a0, 0($a1)
    bne   $v0, $zero, delay
    addiu $v0, $v0, -1           # slot: past 0 on the last pass
    jr    $ra
    sw    $v0, 0x2c($a2)
    .endm
    .include "interp_pgxp_links_called.inc"
