# Timer 2 interrupts landing in a self-loop of register steps alone that
# counts a register down beside a value shifted right each pass and ORed
# into another, as csmith's compilers leave `m >>= 1; x |= m;` beside a
# count: the two come back only once the shifted one is 0, many passes in,
# and the OR's result keeps its kind until the shifted bits reach its low
# half. Each turn of an outer loop enters from other values, most for a
# few dozen passes that end with the shifted bits still moving; the handler
# logs each EPC as interp_block_irq's does and, every other entry, gives
# the shifted register high bits again and clears the ORed one, so the run
# after it begins with values that two passes do not bring back. The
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
    lw    $v1, 4($s4)            # the shifted one's
    lw    $a0, 8($s4)            # the passes
    nop
loop:
    srl   $v1, $v1, 1
    or    $v0, $v0, $v1
    addiu $a0, $a0, -1
    bne   $a0, $zero, loop
    nop
    sw    $v0, 0x80($s5)
    sw    $v1, 0x84($s5)
    sw    $a0, 0x88($s5)
    addiu $s5, $s5, 16
    addiu $s4, $s4, 12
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
    andi  $k1, $k0, 1
    bne   $k1, $zero, log
    nop
    lui   $v1, 0x4000            # bits that take 15 passes to reach the low half
    move  $v0, $zero
    epc_ring_handler name=log

    .balign 4
rows:                            # v0, v1, passes
    .word 0x00000000, 0x80000000, 3600
    .word 0x00010000, 0x40000000, 2800
    .word 0x12340000, 0x00100000, 4400
    .word 0x00000000, 0x00000000, 3200
    .word 0x00000000, 0x80000000, 18
    .word 0x13570000, 0x40000000, 25
    .word 0x26AE0000, 0x20000000, 32
    .word 0x3A050000, 0x10000000, 39
    .word 0x4D5C0000, 0x08000000, 46
    .word 0x60B30000, 0x04000000, 24
    .word 0x740A0000, 0x02000000, 31
    .word 0x87610000, 0x01000000, 38
    .word 0x9AB80000, 0x00800000, 45
    .word 0xAE0F0000, 0x80000000, 23
    .word 0xC1660000, 0x40000000, 30
    .word 0xD4BD0000, 0x20000000, 37
    .word 0xE8140000, 0x10000000, 44
    .word 0xFB6B0000, 0x08000000, 22
    .word 0x0EC20000, 0x04000000, 29
    .word 0x22190000, 0x02000000, 36
    .word 0x35700000, 0x01000000, 43
    .word 0x48C70000, 0x00800000, 21
    .word 0x5C1E0000, 0x80000000, 28
    .word 0x6F750000, 0x40000000, 35
    .word 0x82CC0000, 0x20000000, 42
    .word 0x96230000, 0x10000000, 20
    .word 0xA97A0000, 0x08000000, 27
    .word 0xBCD10000, 0x04000000, 34
    .word 0xD0280000, 0x02000000, 41
    .word 0xE37F0000, 0x01000000, 19
    .word 0xF6D60000, 0x00800000, 26
    .word 0x0A2D0000, 0x80000000, 33
    .word 0x1D840000, 0x40000000, 40
    .word 0x30DB0000, 0x20000000, 18
    .word 0x44320000, 0x10000000, 25
    .word 0x57890000, 0x08000000, 32
    .word 0x6AE00000, 0x04000000, 39
    .word 0x7E370000, 0x02000000, 46
    .word 0x918E0000, 0x01000000, 24
    .word 0xA4E50000, 0x00800000, 31
    .word 0xB83C0000, 0x80000000, 38
    .word 0xCB930000, 0x40000000, 45
    .word 0xDEEA0000, 0x20000000, 23
    .word 0xF2410000, 0x10000000, 30
    .word 0x00000000, 0xFFFF0000, 5200
    .word 0x7FFF0000, 0x00800000, 2400
rows_end:
