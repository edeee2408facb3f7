# Timer 2 interrupts landing in a ring of two blocks whose first counts a
# word down and shifts a register right by 2, its slot masking the result
# back into that register: each of the two guards reads the other's result
# (once the value reaches 0, every lap gives both the same values), as
# csmith's compilers leave `x = (x >> 2) & 0xFFF0` beside `g--` in a loop.
# Each turn of an outer loop enters the ring with another start (0, a fixed
# point, or values the shift and mask take to 0 in a few laps, their
# results' kinds moving with them); the handler logs each EPC as
# interp_block_irq's does and, every third entry, gives the two registers
# values of which the mask leaves its own as it finds it and the shift
# does not, or every fifth, values of which neither does. The registers
# as the ring left them are stored at 0x80110080 on.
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
    move  $s5, $s3
    la    $s4, rows
    la    $s7, rows_end
    li    $t9, 1
    li    $s6, 0x0F3C            # the AND's mask
    li    $v0, 0x7FFF
outer:
    lw    $a2, 0($s4)            # the row's start
    lw    $t0, 4($s4)            # and its laps
    move  $a0, $zero
    sw    $t0, 0x40($s3)
ring:
    lw    $a1, 0x40($s3)         # the count word
    sra   $a0, $a2, 2
    addiu $a1, $a1, -1
    sw    $a1, 0x40($s3)
    beq   $a1, $zero, out
    andi  $a2, $a0, 0xFFF0       # (slot) back into the shifted register
    move  $t5, $s6
    move  $t6, $s5
    bne   $t9, $zero, ring
    and   $v0, $v0, $t5          # (slot)
out:
    sw    $a0, 0x80($s5)
    sw    $a1, 0x84($s5)
    sw    $a2, 0x88($s5)
    sw    $v0, 0x8C($s5)
    addiu $s5, $s5, 16
    addiu $s4, $s4, 8
    bne   $s4, $s7, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # (the count of entries so far)
    nop
    sltiu $k1, $k0, 0x7F         # (the first ones alone: rings left alone after)
    beq   $k1, $zero, log
    nop
    li    $k1, 3
    divu  $k0, $k1
    mfhi  $k1
    bne   $k1, $zero, 1f
    nop
    li    $a2, 0x3FF0            # the mask's own, not the shift's
    b     log
    li    $a0, 0x3FF0
1:  li    $k1, 5
    divu  $k0, $k1
    mfhi  $k1
    bne   $k1, $zero, log
    nop
    li    $a2, 0xC000            # neither's
    li    $a0, 0
    epc_ring_handler name=log

    .balign 4
rows:                            # the shifted register's start, the laps
    .word 0x0000, 900, 0xFFF0, 700, 0x3FC0, 1100, 0x0040, 800, 0x0000, 1300, 0xF000, 600
    .word 0x7FF0, 950, 0x0000, 1000, 0xC000, 850, 0x00C0, 1200, 0x0000, 750, 0x1FF0, 1050
rows_end:
