# Self-loops waiting on the handler's count (at 0x80000100, read on every
# pass) whose register v0 turns between two values every pass, as csmith's
# programs leave them: an XOR of a constant, a NOR of itself, an XORI of the
# low half's sign bit, an XOR of the upper half. An AND and an XOR read it
# (their result stored as a word), an SH stores it through a pointer loaded
# on every pass and a SW a LUI + ORI constant, and two registers of other
# kinds (precise halves, 16-bit) swap through a third. So each pass begins
# as the one two before did, never as the one before: v0's halves' kinds
# turn with its value, the swapped registers' with them. For each row of a
# table (v0's start: 16-bit, the sign bit, 0, wide with precise halves; the
# word the XOR's source is loaded from) the loop runs for six of the
# handler's entries, then v0, the AND's result and the swapped registers
# are stored at 0x80110100 on, four words a row. The handler stores v0, the
# AND's result, a copy of the SH's word and a swapped register at
# 0x80110400 on, 16 bytes an entry (their shadows as the interrupt finds
# them), writes a LUI + ORI value over the word the XOR's source is loaded
# from and over the SH's word (their shadows change between runs) at odd
# entries, moves the SH's pointer to the other half at every fourth, then
# logs each EPC as interp_block_irq's does. Data at 0x80110000.
    .set noreorder
    .include "psx.inc"

    .macro pair_row at, turn
    lw    $t3, \at($s3)
    nop
    sw    $t3, 0x14($s6)         # the XOR's source word
    addiu $s2, $s2, 6
1:  \turn
    move  $t3, $a1               # two registers of other kinds swapped
    move  $a1, $t4
    move  $t4, $t3
    lw    $t2, 0x10($s6)         # the SH's pointer
    lw    $a2, 0x14($s6)
    and   $a0, $v0, $a3
    xor   $a0, $a0, $a2
    sw    $v1, 0x18($s6)
    sw    $a0, 0x1C($s6)
    lw    $t0, 0x100($s1)
    nop
    sltu  $t0, $t0, $s2
    bne   $t0, $zero, 1b
    sh    $v0, 0($t2)            # slot
    sw    $v0, 0($s5)
    sw    $a0, 4($s5)
    sw    $a1, 8($s5)
    sw    $t4, 12($s5)
    addiu $s5, $s5, 16
    .endm

    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x100        # each row's registers
    addiu $t0, $s6, 0x20
    sw    $t0, 0x10($s6)         # the SH's pointer
    la    $s3, starts
    lui   $v1, 0xC938
    ori   $v1, $v1, 0xECC2       # the SW's constant
    li    $a3, -8
    li    $t1, -7
    lui   $t9, 0xFFFF
    lui   $a1, 0x0055
    ori   $a1, $a1, 0x0AA0       # precise halves
    li    $t4, 0x7FF0            # 16-bit
    li    $s2, 0                 # the handler's count the next loop waits for
    timer2_irq_start 0x1234

    lw    $v0, 0($s3)
    pair_row 4, "xor $v0, $v0, $t1"
    lw    $v0, 8($s3)
    pair_row 12, "xor $v0, $v0, $t1"
    lw    $v0, 16($s3)
    pair_row 20, "nor $v0, $v0, $zero"
    lw    $v0, 24($s3)
    pair_row 28, "xori $v0, $v0, 0x8000"
    lw    $v0, 32($s3)
    pair_row 36, "xor $v0, $v0, $t9"
    lw    $v0, 40($s3)
    pair_row 44, "nor $v0, $v0, $zero"
    lui   $v0, 0x1234
    ori   $v0, $v0, 0x5678       # precise halves
    pair_row 52, "xor $v0, $v0, $t1"

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 31
    sll   $k0, $k0, 4
    lui   $k1, 0x8011
    addu  $k1, $k1, $k0
    sw    $v0, 0x400($k1)        # v0, the AND's result and the half's word as the interrupt finds them
    sw    $a0, 0x404($k1)
    lui   $k0, 0x8011
    lw    $k0, 0x20($k0)
    nop
    sw    $k0, 0x408($k1)
    sw    $a1, 0x40C($k1)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 1
    beq   $k0, $zero, 1f
    lui   $k0, 0x0012            # slot
    ori   $k0, $k0, 0x3456       # precise halves, over the XOR's source and the SH's word
    sw    $k0, 0x14($k1)
    sw    $k0, 0x20($k1)
1:  lui   $k0, 0x8000
    lw    $k0, 0x100($k0)
    nop
    andi  $k0, $k0, 3
    bne   $k0, $zero, ring_handler
    lw    $k0, 0x10($k1)         # slot
    nop
    xori  $k0, $k0, 2            # the SH's other half
    j     ring_handler
    sw    $k0, 0x10($k1)         # slot
    epc_ring_handler ring_handler

    .org 0x600
starts:                          # v0's start, then the XOR's source
    .word 0x00001234, 0x00000000
    .word 0x80000000, 0x7FFF0000
    .word 0, 0x00005678
    .word 0x00007FF0, 0xFFFFFFFF
    .word 0x000089AB, 0x00010001
    .word 0xFFFF8000, 0x12345678
    .word 0, 0x00000007          # (the last row's v0 is the LUI + ORI one)
