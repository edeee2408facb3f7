# Timer 2 interrupts landing in a self-loop of register steps alone that
# counts a register down beside two values turned each pass: one ORed with
# a constant and XORed with 1 in the branch's slot, one XORed with another
# register, so each comes back every second pass. An outer loop enters it
# again and again with the turned registers as a run before found them but
# the register they are XORed with, or the OR's constant, changed, so the
# same two values give results of other kinds, and back; the handler logs
# each EPC as interp_block_irq's does and, every third entry, gives the
# XORed register a value whose two results are of different kinds. The
# registers as the loop left them are stored at 0x80110080 on.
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
outer:
    lw    $v0, 0($s4)            # the ORed register's start
    lw    $a3, 4($s4)            # the XORed one's
    lw    $a1, 8($s4)            # what it is XORed with
    lw    $v1, 12($s4)           # the OR's constant
    lw    $a0, 16($s4)           # the passes
    nop
loop:
    or    $v0, $v0, $v1
    addiu $a0, $a0, -1
    xor   $a3, $a3, $a1
    bne   $a0, $zero, loop
    xori  $v0, $v0, 1            # (slot)
    sw    $v0, 0x80($s5)
    sw    $a3, 0x84($s5)
    sw    $a0, 0x88($s5)
    addiu $s5, $s5, 16
    addiu $s4, $s4, 20
    bne   $s4, $s7, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # (the count of entries so far)
    nop
    sltiu $k1, $k0, 0x7F         # (the first ones alone: loops left alone after)
    beq   $k1, $zero, log
    nop
    li    $k1, 3
    divu  $k0, $k1
    mfhi  $k1
    bne   $k1, $zero, 1f
    nop
    b     log
    xor   $a3, $a1, $zero        # a3 = a1: its results a1 and 0 in turn
1:
    epc_ring_handler name=log

    .balign 4
rows:                            # v0, a3, a1, v1, passes
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00001234, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x12340000, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x00000000, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x7FFF0000, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x00000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x55550000, 0x00000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x00000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x40000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x00000000, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x40000000, 1201
    .word 0x00000002, 0x00000000, 0x00010000, 0x40000000, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x40000000, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x00000001, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x40000000, 1201
rows_end:
