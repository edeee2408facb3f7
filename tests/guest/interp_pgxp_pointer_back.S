# Timer 2 interrupts landing in a self-loop shaped as csmith's compilers
# leave a pointer to a pointer kept in globals: it loads the first global,
# the pointer it holds and the word that points at, ORs a constant into it
# and stores it back, then stores that word's address back into the
# pointer's global through another base (so each pass after the first
# reaches the same word). Each row enters the loop with the
# pointer at a word past it, the pointed word holding the empty shadow, and
# the constant of another kind; the handler moves the pointer there again,
# empties the pointed word's shadow and logs each EPC as interp_block_irq's
# does. On some rows a second loop follows, storing the constant through
# the pointer, loading the pointed word by its own base and storing a word
# of the empty shadow there, the address it stores back moved to the word
# beside the pointed one and back on each pass. Each row's registers and words land at 0x80110800 on, four
# words a row; the loops' words are at 0x80110040 on.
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

    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $t0, $s5, 0x48
    sw    $t0, 0x40($s5)         # the first global: the pointer's
    move  $a1, $s5
    move  $a2, $s5
    addiu $s6, $s5, 0x800        # each row's words
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t0, 0($s4)            # the row's: the constant's kind
    lui   $a3, 0xFB7E            # a constant of precise halves (PGXP CPU mode)
    ori   $a3, $a3, 0xD7D2
    beq   $t0, $zero, 1f
    nop
    la    $a3, plain
    lw    $a3, 4($a3)            # one of the empty shadow
    nop
    andi  $t2, $t0, 2
    beq   $t2, $zero, 1f
    nop
    andi  $a3, $a3, 0xFFFF       # one of a low half alone
1:  la    $t2, plain
    lw    $t2, 0($t2)
    addiu $t3, $s5, 0x64
    sw    $t2, 0x60($s5)         # the pointed word: the empty shadow
    sw    $t3, 0x48($s5)         # the pointer: a word past it
    move  $s3, $s5
    li    $s2, 300
self:
    lw    $v1, 0x40($a1)         # the first global
    nop
    lw    $v1, 0($v1)            # the pointer
    nop
    lw    $v0, 0($v1)            # the pointed word
    nop
    or    $v0, $v0, $a3
    sw    $v0, 0($v1)            # back through the pointer
    addiu $v1, $s3, 0x60         # the pointed word's address
    sw    $v1, 0x48($a2)         # back into the pointer's global
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    andi  $t2, $t0, 4            # the row's second loop: the word it stores back moves
    beq   $t2, $zero, 2f
    li    $s2, 300
    addiu $s3, $s5, 0x100        # (no half of it 0: its kind stands)
    la    $t2, plain
    lw    $t2, 0($t2)
moved:
    lw    $v1, 0x40($a1)
    nop
    lw    $v1, 0($v1)
    nop
    sw    $a3, 0($v1)            # the constant through the pointer
    lw    $t3, 0x60($a2)         # the pointed word, by its own base
    sw    $t2, 0x60($a2)         # and of the empty shadow again
    xori  $s3, $s3, 4            # the pointed word's neighbour next
    addiu $v1, $s3, -0xA0
    sw    $v1, 0x48($a2)
    addiu $s2, $s2, -1
    bne   $s2, $zero, moved
    nop
2:  lw    $t5, 0x64($s5)
    sw    $v0, 0($s6)
    sw    $t3, 4($s6)
    sw    $t5, 8($s6)
    sw    $a3, 12($s6)
    addiu $s6, $s6, 16
    addiu $s4, $s4, 4
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    la    $k0, plain
    lw    $k0, 0($k0)
    lui   $k1, 0x8011
    sw    $k0, 0x60($k1)         # the pointed word's shadow emptied
    addiu $k0, $k1, 0x64
    sw    $k0, 0x48($k1)         # the pointer past it again
    epc_ring_handler name=log

    .balign 4
plain:
    .word 0x00C0FFEE, 0x0F0F1234
rows:                            # the constant's kind: 0 precise, 1 empty, 3 a low half; 4: the second loop
    .word 0, 1, 3, 4, 0, 3, 1, 5, 0, 0, 1, 4, 3, 7, 3, 0
rows_end:
