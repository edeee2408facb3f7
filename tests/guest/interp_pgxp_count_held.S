# An outer loop entering two 8-bit countdowns on themselves (an ADDIU of
# -1, an ANDI of the count onto itself, a BNE of zero), their count and
# the first's AND source loaded from a table row each entry: counts in
# the mask's range, beside 0 (the count wraps to the mask's top) and one
# above the mask. The first's other step is an AND of two other
# registers (every guard of its run holds as it begins, the count in
# range); the second's an ANDI of its count by 0x1FE, a guard its passes
# ask. Timer 2 interrupts land among the passes; the handler ANDs the
# first count with 0xFFFF (its value stays, its scalar goes) and logs each
# EPC as interp_block_irq's does. The outer loop sums and XORs what each
# run leaves into words at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, rows
    lui   $a2, 0x3C3C
    ori   $a2, $a2, 0xC3C3
    move  $t5, $zero
    move  $t7, $zero
    li    $s4, 1500

    timer2_irq_start 0x1234

outer:
    andi  $t1, $s4, 0x30         # the row: 16 bytes each, four rows
    addu  $t1, $t1, $s5
    lw    $v0, 0($t1)            # the counts
    lw    $a0, 0($t1)
    lw    $t4, 4($t1)            # the AND's source
    nop
inner:                           # its guards hold as it begins, the count in range
    addiu $v0, $v0, -1
    and   $t3, $t4, $a2
    andi  $v0, $v0, 0xFF
    bne   $v0, $zero, inner
    nop
down:                            # masked again by 0x1FE: a guard its passes ask
    addiu $a0, $a0, -1
    andi  $a0, $a0, 0xFF
    andi  $t2, $a0, 0x1FE        # (no low bits' mask: odd counts lose their low bit)
    bne   $a0, $zero, down
    nop
    addu  $t5, $t5, $t3
    xor   $t7, $t7, $t2
    sw    $t3, 8($s3)
    sw    $t7, 12($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    sw    $t5, 0($s3)
    sw    $t7, 4($s3)
    li    $t0, 1
    sw    $t0, 0x1C($s3)
    timer2_irq_stop

# The rows: the counts' start, the AND's source.
rows:
    .word 9, 0x12345678, 0, 0
    .word 0, 0xFFFF0000, 0, 0
    .word 7, 0x0000FFFF, 0, 0
    .word 0x10003, 0x8001F00F, 0, 0

    handler_vector               # copied to 0x80000080

handler:
    j     ring_handler
    andi  $v0, $v0, 0xFFFF       # slot
    epc_ring_handler ring_handler
