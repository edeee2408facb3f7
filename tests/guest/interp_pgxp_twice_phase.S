# Timer 2 interrupts landing in a self-loop of register steps that counts
# a register down beside a value masked and XORed with a constant each
# pass, as csmith's compilers leave `m = x & K; *p = m; m |= H; x = (x & M)
# ^ y;` beside a count: the value comes back every second pass, the first
# pass's mask taking its extra bits off. Its AND with K, stored each pass,
# has its high half empty every second pass alone, so a run begun on the
# pass where the AND's kind is the verdict's holds its guard on the first
# pass and not on the second. Each turn of an outer loop enters from the
# value off the cycle, for an odd or an even number of passes; the handler
# logs each EPC as interp_block_irq's does and, every other entry, puts the
# value off the cycle again. The registers as the loop left them are
# stored at 0x80110080 on, the last stored AND beside them.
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
    lw    $t0, 0($s4)            # the masked register's start
    lw    $a2, 4($s4)            # its mask
    lw    $a1, 8($s4)            # what it is XORed with
    lw    $v1, 12($s4)           # what the AND keeps
    la    $a3, high              # (a loaded word: the OR's kind the same each pass)
    lw    $a3, 0($a3)
    lw    $a0, 16($s4)           # the passes
    nop
loop:
    and   $v0, $t0, $v1
    sw    $v0, 0x8c($s5)
    or    $v0, $v0, $a3
    and   $t0, $t0, $a2
    addiu $a0, $a0, -1
    bne   $a0, $zero, loop
    xor   $t0, $t0, $a1          # (slot)
    sw    $v0, 0x80($s5)
    sw    $t0, 0x84($s5)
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
    andi  $k1, $k0, 1
    bne   $k1, $zero, log
    nop
    lui   $t0, 0x0006            # a value the mask takes off the cycle's
    ori   $t0, $t0, 0x100
    epc_ring_handler log, $v0, $t0

    .balign 4
high:
    .word 0x01000000
rows:                            # t0, mask, xor, and, passes
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 3600
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 3601
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 2800
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 2801
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 4400
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 4401
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 1000
    .word 0x00060100, 0x0003FFFF, 0x00010000, 0x00010100, 1001
rows_end:
