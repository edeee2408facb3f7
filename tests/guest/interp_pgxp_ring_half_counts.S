# A ring of legs as csmith leaves a 16-bit countdown kept in a halfword,
# laps the scalar rule takes: the first leg loads a halfword through a base
# no step writes (a shift's amount) and ORs a variable shift's result into an
# accumulator whose low byte's sign picks the way on; the last reloads a
# pointer from the stack, loads the halfword it reaches, counts it down by
# ADDIU and ANDI and stores it back with SH. For each row of a table: the
# count's start and stop (across 0, where the ADDIU wraps, and across
# 0x8000), the shift (under and over 32, which takes another leg), the
# accumulator's start (its low byte's sign clear takes a leg once), whether
# the count starts with precise halves, whether the count is the upper or
# the lower half of its word, and what the handler does. Timer 2 interrupts
# land among the laps; the handler counts and logs them as interp_block_irq's
# does and, by the row's switch at 0x80110010, moves the count to the other
# buffer and the stack's pointer with it (bit 0), stores the count's low
# byte over it again (bit 1, the same value of another shadow), gives the
# accumulator the same value of another shadow (bit 2: stored, its low byte
# stored over it, loaded back), or turns the shift's halfword between 5 and
# 0 (bit 3: the value a lap's known bits take from it, stored by SH and by
# SB in turn: precise and not), and logs the count
# and the shift's result where it lands (their shadows then the words'). The
# buffers are at 0x80110040 and 0x80110080, the pointer at 0x80110144, each
# row's results at 0x80110200 on, the logs at 0x80110800 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the words, on a page of their own
    addiu $sp, $s3, 0x100        # the frame the pointer is kept in
    addiu $s5, $s3, 0x20         # the shift's base: its halfword at 0x8011003C
    addiu $s7, $s3, 0x200

    timer2_irq_start 1009

    li    $s4, 4
again:                           # the table four times over
    la    $s6, rows
    li    $s2, 7
row:
    lw    $t2, 0($s6)            # the count's start
    lw    $t9, 4($s6)            # its stop
    lw    $t3, 8($s6)            # the shift
    lw    $a1, 12($s6)           # the accumulator
    lw    $t1, 16($s6)           # 1: precise halves; the handler's switch above
    lw    $t0, 20($s6)           # 2: the count in its word's lower half
    addiu $t0, $t0, 0x40
    addu  $t0, $s3, $t0
    sw    $t0, 68($sp)
    sh    $t3, 28($s5)
    andi  $t4, $t1, 1
    beq   $t4, $zero, 1f
    srl   $t4, $t1, 1            # (delay slot)
    srl   $t5, $t2, 16
    sll   $t5, $t5, 16
    lui   $t6, 0
    ori   $t6, $t6, 0xFFFF
    and   $t6, $t2, $t6
    or    $t2, $t5, $t6          # the same value, both halves precise
1:  sh    $t2, 0x0E($t0)
    sw    $t4, 0x10($s3)
    li    $v0, 0x35
    move  $a2, $zero
ring:
    move  $t2, $zero
    lhu   $a0, 28($s5)
    sltiu $v1, $v0, 1
    andi  $a0, $a0, 0xFFFF
    sltiu $a3, $a0, 32
    and   $v1, $v1, $v0
    beq   $a3, $zero, 2f
    srav  $a0, $v1, $a0
    andi  $v1, $a0, 0xFFFF
2:  xor   $v1, $v1, $v0
    or    $a1, $a1, $v1
    sll   $v0, $a1, 24
    sra   $v0, $v0, 24
    bltz  $v0, count
    sra   $v1, $v0, 1
    b     count                  # the accumulator's sign clear: set it once
    ori   $a1, $a1, 0x80
count:
    move  $v0, $zero
    lw    $a0, 68($sp)
    nop
    lhu   $v1, 0x0E($a0)
    nop
    addiu $v1, $v1, -1
    andi  $v1, $v1, 0xFFFF
    sh    $v1, 0x0E($a0)
    bne   $v1, $t9, ring
    move  $a2, $zero
    sw    $zero, 0x10($s3)
    sw    $a1, 0($s7)
    sw    $v1, 4($s7)
    sw    $a0, 8($s7)
    sw    $a3, 12($s7)
    lw    $t0, 0x4C($s3)
    lw    $t1, 0x8C($s3)
    sw    $t0, 16($s7)
    sw    $t1, 20($s7)
    lw    $t0, 0x50($s3)
    lw    $t1, 0x90($s3)
    sw    $t0, 24($s7)
    sw    $t1, 28($s7)
    addiu $s7, $s7, 32
    addiu $s2, $s2, -1
    bne   $s2, $zero, row
    addiu $s6, $s6, 24
    addiu $s4, $s4, -1
    bne   $s4, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: v1 and a0 logged; by the switch, the count moved to the
# other buffer with the stack's pointer, its low byte stored over it again,
# the accumulator's shadow turned, or the shift turned; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lw    $k0, 0x100($k1)        # the interrupts so far: v1 and a0 logged where each lands
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 3
    addu  $k0, $k0, $k1
    sw    $v1, 0x800($k0)
    sw    $a0, 0x804($k0)
    lw    $k0, 0x10($k1)         # the switch
    lw    $t0, 0x144($k1)        # the pointer
    andi  $t1, $k0, 1
    beq   $t1, $zero, 1f
    nop
    lhu   $t1, 0x0E($t0)
    xori  $t0, $t0, 0xC0         # 0x80110040 <-> 0x80110080 (or 0x42 <-> 0x82)
    sh    $t1, 0x0E($t0)
    sw    $t0, 0x144($k1)
1:  andi  $t1, $k0, 2
    beq   $t1, $zero, 2f
    nop
    lhu   $t1, 0x0E($t0)
    nop
    sb    $t1, 0x0E($t0)
2:  andi  $t1, $k0, 4
    beq   $t1, $zero, 3f
    nop
    sw    $a1, 0x148($k1)
    sb    $a1, 0x148($k1)
    lw    $a1, 0x148($k1)
    nop
3:  andi  $t1, $k0, 8
    beq   $t1, $zero, 4f
    nop
    lhu   $t1, 0x3C($k1)
    lui   $t0, 0x8000
    lw    $t0, 0x100($t0)        # the interrupts so far: an SH on even ones, an SB on odd ones
    xori  $t1, $t1, 5
    andi  $t0, $t0, 1
    bne   $t0, $zero, 5f
    nop
    b     4f
    sh    $t1, 0x3C($k1)
5:  sb    $t1, 0x3C($k1)
4:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    lw    $t1, 0x184($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # start, stop, shift, accumulator, flags, half
    .word 0x0040, 0xFFC0, 5, 0x80, 1, 0
    .word 0x8040, 0x7FC0, 40, 0x00, 2, 2
    .word 0x1234, 0x1100, 5, 0xFF, 5, 0
    .word 0x0100, 0xFF00, 40, 0x80, 8, 2
    .word 0xFFF0, 0xFF00, 31, 0x80, 7, 2
    .word 0x0300, 0x0100, 3, 0x80, 11, 0
    .word 0x0800, 0x0100, 5, 0x80, 17, 2
