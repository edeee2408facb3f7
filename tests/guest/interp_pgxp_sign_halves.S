# Halves and bytes sign-extended by shifts, as gcc writes a (short) of an
# unsigned half (LHU, SLL 16, SRA 16) and a (signed char) of a byte (LBU,
# SLL 24, SRA 24), counted near their sign bits. First a ring of two blocks
# as csmith leaves one: the first stores a constant LI set through a loaded
# pointer, loads it back through another pointer to the same word, turns it
# by XORI and stores it again, loads the half, sign-extends it, takes one
# less into the constant's register (of a kind with a scalar there) and
# stores it counted up by SH; the second sign-extends the byte, counts it
# down and stores it by SB. Then a loop on itself counting the half in
# memory (LHU, ADDIU, ANDI, SH) and sign-extending it and the byte. For each row of a table (the
# half's and the byte's starts: under and over 0x8000 and 0x80, near a
# wrap, and the laps) both run in turn, their registers and words then
# stored at 0x80110800 on, sixteen words a row. Timer 2 interrupts land
# among the laps; the handler logs each EPC as interp_block_irq's does and
# on two in 16 turns the second pointer to a word of precise halves
# (0x8011004C) and back. The words the ring reaches are at
# 0x80110040 on, the loop's at 0x80110060.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's results
    la    $s3, rows
    la    $s4, rows_end
    addiu $t6, $s6, 0x40
    sw    $t6, 0x44($s6)         # the two pointers to the turned word
    sw    $t6, 0x48($s6)
    lui   $t6, 0x1234            # the word the handler's pointer reaches
    sw    $t6, 0x4C($s6)
    timer2_irq_start 0x1234

row:
    lw    $t0, 0($s3)            # the half's start
    lw    $t1, 4($s3)            # the byte's
    lw    $t9, 8($s3)            # the laps
    sw    $t0, 0x50($s6)
    sw    $t1, 0x54($s6)
    sw    $t0, 0x60($s6)
    sw    $t1, 0x64($s6)
    move  $t8, $t9
ring:
    lw    $v0, 0x44($s6)
    li    $a0, 2
    sw    $a0, 0($v0)
    lw    $t5, 0x48($s6)
    nop
    lw    $a1, 0($t5)
    nop
    xori  $a1, $a1, 1
    sw    $a1, 0($t5)
    lhu   $v1, 0x50($s6)
    nop
    sll   $v1, $v1, 16
    sra   $v1, $v1, 16
    addiu $a0, $v1, -1
    addiu $v1, $v1, 1
    sh    $v1, 0x50($s6)
    addiu $t9, $t9, -1
    bnez  $t9, second
    nop
    b     self
    nop
second:
    lbu   $t1, 0x54($s6)
    nop
    sll   $t1, $t1, 24
    sra   $t1, $t1, 24
    addiu $t1, $t1, -1
    b     ring
    sb    $t1, 0x54($s6)

self:
    lhu   $t2, 0x60($s6)
    lbu   $t3, 0x64($s6)
    addiu $t2, $t2, 1
    andi  $t2, $t2, 0xFFFF
    sh    $t2, 0x60($s6)
    sll   $t4, $t2, 16
    sra   $t4, $t4, 16
    sll   $t3, $t3, 24
    sra   $t3, $t3, 24
    addiu $t8, $t8, -1
    bnez  $t8, self
    nop

    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a0, 8($s5)
    sw    $a1, 12($s5)
    sw    $t1, 16($s5)
    sw    $t2, 20($s5)
    sw    $t3, 24($s5)
    sw    $t4, 28($s5)
    lw    $t6, 0x40($s6)
    lw    $t7, 0x50($s6)
    sw    $t6, 32($s5)
    sw    $t7, 36($s5)
    lw    $t6, 0x54($s6)
    lw    $t7, 0x60($s6)
    sw    $t6, 40($s5)
    sw    $t7, 44($s5)
    addiu $s3, $s3, 12
    bne   $s3, $s4, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    .align 2
rows:
    .word 0x7FF0, 0x85, 600
    .word 0xFFF8, 0x02, 600
    .word 0x0100, 0x80, 600
    .word 0x7FFF, 0xFF, 300
    .word 0x8000, 0x7F, 300
    .word 0x7FC0, 0x81, 900
rows_end:

    handler_vector               # copied to 0x80000080
handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 14
    bnez  $k0, log
    lui   $k1, 0x8011
    lw    $k0, 0x48($k1)         # two in 16: the second pointer turned and back
    nop
    xori  $k0, $k0, 0x0C
    sw    $k0, 0x48($k1)
    epc_ring_handler log
