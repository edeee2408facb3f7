# Timer 2 interrupts landing in a self-loop that loads a pointer from a
# word, stores a constant through it and sets the word back to the
# pointer's start, an ADDIU of a register no step writes, through another
# base of the same value: each pass stores through the same word. By the row's switch at 0x80110048 the handler leaves the
# word (0), makes it another pointer of the same kind (the empty shadow)
# and gives the first pointer's word a value of the empty shadow again (1),
# or makes it the other pointer alone (2); then logs each EPC as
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
    lui   $t1, 0x1234            # the constant: both halves precise (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t0, 0($s4)            # the row's switch
    addiu $a2, $s3, 0x100        # the pointer: both halves precise (PGXP CPU mode)
    sw    $t0, 0x48($s3)
    sw    $a2, 0x40($s3)
    li    $s2, 300
set_back:
    lw    $v0, 0x40($s3)
    nop
    sw    $t1, 0($v0)            # through the pointer
    addiu $v1, $s3, 0x100
    addiu $s2, $s2, -1
    bne   $s2, $zero, set_back
    sw    $v1, 0x40($a3)         # (slot) back to its start, by another base
    sw    $zero, 0x48($s3)
    lw    $t5, 0x100($s3)
    lw    $t6, 0x180($s3)
    sw    $zero, 0x180($s3)
    sw    $v0, 0($s6)
    sw    $t5, 4($s6)
    sw    $t6, 8($s6)
    sw    $t0, 12($s6)
    addiu $s6, $s6, 16
    addiu $s4, $s4, 4
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8011
    lw    $k0, 0x48($k1)
    nop
    beqz  $k0, log
    addiu $k0, $k0, -1
    bnez  $k0, 1f
    nop
    la    $k0, plain             # 1: the pointer's word of the empty shadow
    lw    $k0, 0($k0)
    nop
    sw    $k0, 0x100($k1)
1:  addiu $k0, $k1, 0x180        # the other pointer, of the pointer's kind
    sw    $k0, 0x40($k1)
    epc_ring_handler name=log

    .balign 4
plain:                           # a word of the empty shadow
    .word 0x00C0FFEE
rows:                            # the handler's switch
    .word 0, 1, 2, 1, 0, 2, 1
rows_end:
