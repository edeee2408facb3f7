# Timer 2 interrupts landing in legs whose SHs store registers no step of
# theirs writes (a value made before the loop, of the empty kind, of
# precise halves or a sum of them): an outer count of legs, each loading a
# pointer, then a self-loop of six passes storing two halves through it and
# a byte through another, then an SH beside it loaded back into a sum, the
# halves' word loaded and stored again, the pointer moved on a word (the second source also a product whose scalar is its value). For each row of a table (the first source's and the
# second's form, the outer passes, what the handler does) the legs run
# while the handler, by the row's switch at 0x80110104, does nothing (0),
# loads the first source again from a word of the same value and the other
# shadow (1), or moves the pointer to the other table (2). Each row's
# registers land at 0x80110800 on, eight words a row; the halves' tables
# are at 0x80110200 and 0x80110280. The handler then logs each EPC as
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

    lui   $s3, 0x8011            # the legs' words, on a page of their own
    sw    $zero, 0x104($s3)      # the handler's switch: none until the first row
    lui   $t1, 0x1234            # words with precise shadows (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    lui   $t1, 0x0001
    ori   $t1, $t1, 0x15FE
    sw    $t1, 0x44($s3)
    lui   $t1, 0x1234            # the first's value, of the empty kind
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x48($s3)
    addiu $t1, $s3, 0x200        # the halves' table
    sw    $t1, 0x50($s3)
    addiu $t1, $s3, 0x300        # the bytes' words
    sw    $t1, 0x54($s3)
    addiu $t1, $s3, 0x310
    sw    $t1, 0x58($s3)
    la    $s7, rows
    la    $s6, rows_end
    addiu $t8, $s3, 0x800        # each row's registers
    li    $t4, -1
    li    $t5, 0x45
    li    $s5, -65               # the pointer's wrap (its bit 6 cleared)
    timer2_irq_start 3001

row:
    lw    $t2, 0($s7)            # the first source: 0 made, 1 loaded precise
    lw    $t6, 4($s7)            # the second: 0 a constant, 1 loaded precise, 2 a sum, 3 a product
    lw    $s4, 8($s7)            # the outer passes
    lw    $t7, 12($s7)           # the handler's switch
    lui   $t1, 0x1234
    beqz  $t2, 1f
    ori   $t1, $t1, 0x5678       # (delay slot)
    lw    $t1, 0x40($s3)
1:  li    $a3, 5630
    beqz  $t6, 2f
    addiu $t6, $t6, -1           # (delay slot)
    lw    $a3, 0x44($s3)
    beqz  $t6, 2f
    addiu $t6, $t6, -1           # (delay slot)
    beqz  $t6, 2f
    addiu $a3, $a3, 3            # (delay slot) 2: a sum of it
    li    $a3, 50                # 3: a product, its scalar its value
    mult  $a3, $a3
    mflo  $a3
    nop
    nop
2:  sw    $t7, 0x104($s3)
    move  $t9, $zero

outer:
    li    $t3, 8
leg:
    lw    $v1, 0x50($s3)
    li    $v0, 6
inner:
    lw    $a0, 0x54($s3)
    sh    $t1, 0($v1)
    sb    $t4, 0($a0)
    lw    $v1, 0x50($s3)
    addiu $v0, $v0, -1
    lw    $a0, 0x58($s3)
    bnez  $v0, inner
    sh    $a3, 2($v1)
    lbu   $v0, 0($a0)
    sh    $a3, 0x40($v1)         # a word no other store writes
    lw    $v0, 0x40($v1)
    addiu $t3, $t3, -1
    addu  $t9, $t9, $v0
    lw    $v0, 0($v1)
    sw    $v0, 0x20($v1)
    addiu $t2, $v1, 4            # the pointer on a word, round its table of 16
    and   $t2, $t2, $s5
    sw    $t2, 0x50($s3)
    bnez  $t3, leg
    sb    $t5, 0($a0)
    addiu $s4, $s4, -1
    bnez  $s4, outer
    nop

    sw    $v0, 0($t8)
    sw    $t1, 4($t8)
    sw    $a3, 8($t8)
    sw    $t9, 12($t8)
    lw    $t2, 0x40($v1)
    nop
    sw    $t2, 16($t8)
    sh    $t1, 20($t8)
    sh    $a3, 22($t8)
    sw    $v1, 24($t8)
    addiu $s7, $s7, 16
    bne   $s7, $s6, row
    addiu $t8, $t8, 32

    sw    $zero, 0x104($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the first source loaded anew or the pointer
# moved; then the EPC ring.
handler:
    lui   $k1, 0x8011
    lw    $k0, 0x104($k1)
    nop
    beqz  $k0, log
    addiu $k0, $k0, -1
    bnez  $k0, 5f
    nop
    lw    $k0, 0x40($k1)         # 1: the first source's value again, the other shadow
    nop
    bne   $k0, $t1, log
    nop
    lw    $k0, 0x108($k1)        # (a toggle: every other load takes the precise word)
    nop
    xori  $k0, $k0, 1
    sw    $k0, 0x108($k1)
    bnez  $k0, 6f
    nop
    b     log
    lw    $t1, 0x48($k1)
6:  b     log
    lw    $t1, 0x40($k1)
5:  lw    $k0, 0x50($k1)         # 2: the pointer to the other table
    nop
    xori  $k0, $k0, 0x80
    sw    $k0, 0x50($k1)
    epc_ring_handler log

    .balign 4
rows:                            # first source, second source, outer passes, switch
    .word 0, 0, 200, 0
    .word 1, 1, 200, 0
    .word 0, 2, 200, 0
    .word 1, 0, 200, 0
    .word 1, 2, 300, 1
    .word 0, 1, 300, 1
    .word 1, 1, 300, 2
    .word 0, 2, 300, 2
    .word 0, 3, 200, 0
    .word 1, 3, 300, 1
rows_end:
