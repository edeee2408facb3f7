# A countdown loop on itself as csmith leaves one inside an endless outer
# loop: an ANDI of the count by 0xFFFF, two loads of one register from
# fixed words (the first dead), the count stepped in the branch's slot,
# seven passes an entry; the outer loop straight but for the test of a word
# the handler sets at its 400th interrupt. The handler, wherever timer 2
# lands, turns the second word between 0x00F00F0F of no shadow and of
# precise halves, then logs each EPC as interp_block_irq's does. At the end
# $v0, $a1 and $t3 (a byte loaded before the loop, dead) are stored at
# 0x80111000 on. The words are at 0x80110000 on.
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
    lw    $t0, 0($t2)            # of no shadow
    lw    $t1, 4($t2)
    sw    $t0, 0x7C($s5)         # (the handler's copies)
    sw    $t1, 0x78($s5)

    timer2_irq_start 1013

    lui   $t0, 0x0001            # the words: precise halves
    ori   $t0, $t0, 0x2345
    sw    $t0, 0x14($s5)
    lui   $t1, 0x00F0
    ori   $t1, $t1, 0x0F0F
    sw    $t1, 0x18($s5)

outer:                           # straight, as the loop's own links run it
    lbu   $t3, 0x28($s5)
    li    $v0, 6                 # seven passes
    addiu $v0, $v0, -1
self:
    andi  $v0, $v0, 0xFFFF
    lw    $a1, 0x14($s5)
    lw    $a1, 0x18($s5)
    bne   $v0, $zero, self
    addiu $v0, $v0, -1           # delay slot
self_end:
    lw    $t0, 0x8C($s5)         # set by the handler: the end
    nop
    beq   $t0, $zero, outer
    nop
    sw    $v0, 0x1000($s5)
    sw    $a1, 0x1004($s5)
    sw    $t3, 0x1008($s5)
    move  $ra, $s4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:                         # the word turns wherever it lands
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    sltiu $k0, $k0, 400
    bne   $k0, $zero, turn
    lui   $k1, 0x8011            # delay slot
    sw    $k1, 0x8C($k1)         # the 400th: the loop's end
turn:
    lw    $k0, 0x88($k1)
    nop
    xori  $k0, $k0, 1
    bne   $k0, $zero, kprecise
    sw    $k0, 0x88($k1)         # delay slot
    lw    $k0, 0x7C($k1)         # of no shadow
    b     logs
    sw    $k0, 0x18($k1)         # delay slot
kprecise:
    lui   $k0, 0x00F0
    ori   $k0, $k0, 0x0F0F
    sw    $k0, 0x18($k1)
    epc_ring_handler logs

    .balign 4
values:
    .word 0x00F00F0F, 0x00F00F0F
