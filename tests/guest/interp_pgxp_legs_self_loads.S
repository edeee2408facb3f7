# A ring of two legs as csmith leaves one: a countdown from 18 masked to a
# byte on itself (ADDIU, ANDI, BNEZ), storing nothing, and a leg of seven
# word loads through four bases no step writes, three into the count's
# register, the count set again in the back branch's delay slot; 12000
# laps, the last leg counting them. Timer 2 interrupts land now and then;
# the handler stores one of the words the loads read with other kinds in
# turn (the third base's word of precise halves, the same value of no
# shadow, the second base's first word made of a constant and the value
# its load gave) and logs each EPC as interp_block_irq's does. The words
# are at 0x80110000 on; a sum of one load's values in $t8.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s4, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s5, 0x8011            # the words, on a page of their own
    la    $t2, values
    lw    $t0, 0($t2)
    lw    $t1, 4($t2)
    lw    $t3, 8($t2)
    sw    $t0, 0x00($s5)
    sw    $t1, 0x10($s5)
    sw    $t3, 0x14($s5)
    sw    $t0, 0x20($s5)
    sw    $t1, 0x30($s5)
    sw    $t3, 0x7C($s5)         # (the handler's copy, of no shadow)
    li    $t0, 0x00C3
    sw    $t0, 0x78($s5)         # (and its constant, of precise halves)
    move  $a1, $s5
    addiu $v1, $s5, 0x10
    addiu $a0, $s5, 0x20
    addiu $a2, $s5, 0x30
    li    $s2, 12000

    timer2_irq_start 20000

    li    $v0, 18
self:
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFF
    bnez  $v0, self
    nop
    lw    $v0, 0($a1)
    lw    $t0, 0($v1)
    lw    $t1, 4($v1)
    lw    $v0, 0($a0)
    lw    $t0, 0($v1)
    lw    $t1, 4($v1)
    lw    $v0, 0($a2)
    addu  $t8, $t8, $t0
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    li    $v0, 18                # delay slot
    move  $ra, $s4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8011            # the entries, by three
    lw    $k0, 0x88($k1)
    nop
    beq   $k0, $zero, hfirst
    addiu $k0, $k0, -1           # delay slot
    beq   $k0, $zero, hsecond
    nop
    sw    $zero, 0x88($k1)       # the third: the first word of the second
    lui   $k0, 0x0012            # base made of a constant and its value
    or    $k0, $k0, $t0
    b     logs
    sw    $k0, 0x10($k1)         # delay slot
hfirst:
    li    $k0, 1                 # the first: the third base's word a
    sw    $k0, 0x88($k1)         # constant of precise halves
    lw    $k0, 0x78($k1)
    b     logs
    sw    $k0, 0x20($k1)         # delay slot
hsecond:
    li    $k0, 2                 # the second: the same value of no shadow
    sw    $k0, 0x88($k1)
    lw    $k0, 0x7C($k1)
    b     logs
    sw    $k0, 0x20($k1)         # delay slot
    epc_ring_handler logs

    .balign 4
values:
    .word 0x00012345, 0x5A5A00C3, 0x00C3
