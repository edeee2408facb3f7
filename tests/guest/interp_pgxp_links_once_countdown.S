# A countdown loop on itself as csmith's programs leave one, in a function an
# outer loop calls under timer 2 interrupts: the loop ANDs the count into a
# fold and steps the count down to a bound held in another register. The
# outer loop loads a word, flips bits of it with an XORI and stores it back,
# calls the function, then multiplies (a unit step: no loop of legs forms)
# and stores the product and the fold. Two rows of outer laps. The handler
# logs each EPC as epc_ring_handler's. Results at 0x80110000 on.
    .macro called_words
    .endm
    .macro called_word
    .endm
    .macro called_product
    mult  $v0, $s3
    .endm
    .macro called_result
    sw    $a1, 0x34($a2)
    .endm
    .macro called
    li    $v0, -1
    andi  $a1, $s3, 0x0F         # the count, 16 to 31 passes
    addiu $a1, $a1, 16
    li    $a0, 0
fold:
    and   $v0, $v0, $a1
    addiu $a1, $a1, -1
    bne   $a1, $a0, fold
    nop
    jr    $ra
    sw    $v0, 0x2c($a2)
    .endm
    .include "interp_pgxp_links_called.inc"
