# A ring of three legs as csmith's bool-to-char casts make them, for each
# row of a table of starts: a pointer loaded and a half stored through it,
# two fixed stores, a count moved on; the second leg makes $v0 a flag and
# masks it by ANDI 0xFF, the third shifts it by SLL 7, SLL 24 and SRA 24
# and sums it, going round while it is 0. The flag is 0 on every lap (by a
# move of r0, so that the ANDI leaves both halves precise and the first
# shift a scalar of 0 the others shift again), but where the count meets
# the row's mark: there it is 2, which the SLL 24 drops (no halves, no
# scalar), or 1 (the ring then ends: the SRA leaves 0xFFFFFF80). A third
# ring makes its 0 by an AND with r0; then the first two rings' legs as one
# loop on itself. Timer 2 interrupts land among the laps; the handler
# stores $v0 and $a3 in slot (entries & 63) at 0x80110800, gives $t4 (the
# count) the same value with precise halves on odd entries and of none on
# even ones, then logs each EPC as interp_block_irq's does. Each row's
# registers are stored after its ring at 0x80110100 on.
    .set noreorder
    .include "psx.inc"
# form 0: the flag by a move of r0, 1: 2 at the row's mark (else 0), 2: an
# AND of it with r0, 3: 1 at the mark; 4 and 5: 0 and 1's legs as one loop
# on itself.
    .macro zero_rows n, form
    la    $s6, rows
    li    $s7, 4
row\n:
    lw    $t4, 0($s6)            # the count's start
    lw    $t8, 4($s6)            # the mark
    li    $s2, 1500
    move  $v1, $zero
    move  $a3, $zero
    addiu $t3, $s3, 0x40         # the pointer's word
    addiu $t9, $s3, 0x60
top\n:
    lw    $v0, 4($t3)
    move  $a2, $t4
    sh    $s0, 0($v0)
    li    $t5, 1
    sw    $t0, 0($t9)
    sw    $t1, 4($t9)
    addiu $s2, $s2, -1
    .if \form < 4
    bnez  $v1, out\n
    .endif
    .if \form == 0 || \form == 4
    li    $v0, 1
    move  $v0, $zero
    .elseif \form == 2
    li    $v0, 1
    and   $v0, $v0, $zero
    .else
    xor   $v0, $s2, $t8
    sltiu $v0, $v0, 1            # 1 at the mark
    .if \form != 3
    addu  $v0, $v0, $v0
    .endif
    .endif
    .if \form < 4
    beqz  $s2, out\n
    .endif
    andi  $v0, $v0, 0xff
    sll   $v0, $v0, 7
    sll   $v0, $v0, 24
    sra   $v0, $v0, 24
    addu  $a3, $a3, $v0
    .if \form < 4
    beqz  $v0, top\n
    .else
    bnez  $s2, top\n
    .endif
    addiu $t4, $a2, 1
out\n:
    sw    $v0, 0($s4)
    sw    $t4, 4($s4)
    sw    $s2, 8($s4)
    sw    $a3, 12($s4)
    addiu $s4, $s4, 16
    addiu $s7, $s7, -1
    bne   $s7, $zero, row\n
    addiu $s6, $s6, 8
    .endm

    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    lui   $s3, 0x8011
    addiu $s4, $s3, 0x100        # the rows' results
    addiu $t0, $s3, 0x80         # the half's buffer
    sw    $t0, 0x44($s3)
    li    $t0, 0x1234
    li    $t1, 0x56789

    timer2_irq_start 997

    zero_rows 1, 0
    zero_rows 2, 1
    zero_rows 3, 2
    zero_rows 4, 3
    zero_rows 5, 4
    zero_rows 6, 5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 63
    sll   $k0, $k0, 3
    addu  $k0, $k0, $k1
    sw    $v0, 0x800($k0)        # the flag and the sum where it lands
    sw    $a3, 0x804($k0)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 1
    bne   $k0, $zero, precise
    sll   $k0, $t4, 1
    b     logs
    srl   $t4, $k0, 1
precise:
    srl   $k0, $t4, 16
    sll   $k0, $k0, 16
    andi  $t4, $t4, 0xFFFF
    or    $t4, $t4, $k0
    epc_ring_handler logs

    .balign 4
rows:                            # the count's start, the mark
    .word 0, 700
    .word 0x7FF0, 0
    .word 0xFFF0, 1
    .word 0x12345, 3000
