# Timer 2 interrupts landing in a self-loop shaped as csmith's compilers
# leave a global kept in memory: it stores a XOR's result through a pointer
# taken before the loop, then loads a word by its own base (a local's
# address), and tests the sum for overflow with XORs and ANDs, beside loads
# of words it leaves alone. For each row of a table the pointer reaches the
# loaded word itself, another word next to it (whose shadow, on odd rows,
# is a precise one summed into it), or the loaded word through its
# uncached mirror, with starts of both halves set, of zero halves, 16-bit
# and of sign bits; each row runs the one loop, so a run meets the verdict
# the row before made with the pointer moved. Each row's registers land at
# 0x80110800 on, eight words a row; the loop's words are at 0x80110000 on.
# The handler logs each EPC as interp_block_irq's does.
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
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    li    $t1, 0x00C0FFEE        # the words the loop leaves alone
    sw    $t1, 0x20($s3)
    sw    $t1, 0x24($s3)
    lui   $t1, 0x4001
    sw    $t1, 0x28($s3)
    addiu $s6, $s3, 0x800        # each row's registers
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $a0, 0($s4)            # the row's: the subtrahend's start
    lw    $v1, 4($s4)            # the word's start
    lw    $t1, 8($s4)            # the pointer
    andi  $t2, $s6, 0x20         # odd rows: a precise shadow summed in
    beq   $t2, $zero, 1f
    nop
    lw    $t2, 0x40($s3)
    addu  $v1, $v1, $t2
1:  sw    $v1, 0x10($s3)
    sw    $v1, 0x14($s3)
    sw    $t1, 0x30($s3)
    lw    $t2, 0x30($s3)         # the pointer, loaded as a global's
    move  $a2, $s3               # the word's base
    move  $t0, $s3
    move  $t6, $s3
    lui   $a3, 0x8000
    li    $s2, 400
    b     enter
    lw    $v1, 0x10($a2)         # slot
loop:
    subu  $v1, $a0, $v1
    xori  $v1, $v1, 3
    sw    $v1, 0($t2)            # through the pointer
    lw    $v1, 0x10($a2)         # the word, by its own base
    nop
enter:
    xor   $a1, $v1, $a0
    and   $v0, $a1, $a3
    xor   $v0, $v0, $a0
    subu  $v0, $v0, $v1
    xor   $v0, $v0, $v1
    and   $v0, $v0, $a1
    lw    $a1, 0x20($t6)
    lw    $t4, 0x24($t0)
    lw    $t5, 0x28($t0)
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    nop

    sw    $v0, 0($s6)
    sw    $v1, 4($s6)
    sw    $a0, 8($s6)
    sw    $a1, 12($s6)
    sw    $t4, 16($s6)
    sw    $t5, 20($s6)
    lw    $t1, 0x10($s3)
    lw    $t2, 0x14($s3)
    sw    $t1, 24($s6)
    sw    $t2, 28($s6)
    addiu $s4, $s4, 12
    bne   $s4, $s7, row
    addiu $s6, $s6, 32

    timer2_irq_stop

# The rows: the subtrahend, the word's start, the pointer.
    .align 2
rows:
    .word 0x12345678, 0x26C12A7B, 0x80110010
    .word 0x12345678, 0x26C12A7B, 0x80110014
    .word 0x7FFF0001, 0x00010003, 0x80110010
    .word 0x7FFF0001, 0x00010003, 0xA0110010
    .word 0x00000003, 0x00000000, 0x80110014
    .word 0x00000003, 0x00000000, 0x80110010
    .word 0x80000000, 0x7FFFFFFC, 0x80110010
    .word 0x0000FFFF, 0xFFFF0000, 0x80110014
    .word 0xFFFF8000, 0x00008000, 0xA0110010
    .word 0x12345678, 0x26C12A7B, 0x80110010
rows_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
