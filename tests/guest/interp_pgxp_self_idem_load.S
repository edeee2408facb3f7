# A loop on itself as csmith leaves one: a pointer loaded from a fixed
# word, a pointer of the loop's stored through it, that word loaded back
# through another base and zero stored through what it loaded, the count
# ANDed by 0xFFFF, 45 passes an entry inside an outer loop that ends at the
# handler's 400th interrupt. The handler, wherever timer 2 lands, turns the
# first word between the stored-back word and another, and on its way there
# leaves the stored-back word holding the loop's pointer of no shadow (a
# pass's load back then meets that word, not the store's); then it logs
# each EPC as interp_block_irq's does. At the end
# $v0, $a3 and $t0 are stored at 0x80111000 on. The words are at 0x80110000 on.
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
    lw    $t0, 0($t2)            # the loop's pointer, of no shadow
    sw    $t0, 0x7C($s5)         # (the handler's copy)
    addiu $t1, $s5, 0x38         # the first word: the stored-back word
    sw    $t1, 0x24($s5)
    move  $t1, $s5
    move  $t2, $s5

    timer2_irq_start 1013

    lui   $a0, 0x8011            # the loop's pointer, of precise halves
    ori   $a0, $a0, 0x0068
outer:
    li    $a1, 8
again:
    li    $v0, 45
self:
    lw    $t0, 0x24($t2)
    addiu $v0, $v0, -1
    sw    $a0, 0($t0)
    lw    $a3, 0x38($t1)
    andi  $v0, $v0, 0xFFFF
    bne   $v0, $zero, self
    sw    $zero, 0($a3)          # delay slot
    addiu $a1, $a1, -1
    bne   $a1, $zero, again
    nop
    lw    $t3, 0x8C($s5)         # set by the handler: the end
    nop
    beq   $t3, $zero, outer
    nop
    sw    $v0, 0x1000($s5)
    sw    $a3, 0x1004($s5)
    sw    $t0, 0x1008($s5)
    move  $ra, $s4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:                         # the words turn wherever it lands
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
    bne   $k0, $zero, back
    sw    $k0, 0x88($k1)         # delay slot
    addiu $k0, $k1, 0x3C         # the first word: another
    sw    $k0, 0x24($k1)
    lw    $k0, 0x7C($k1)         # the stored-back word: the pointer, of no shadow
    b     logs
    sw    $k0, 0x38($k1)         # delay slot
back:
    addiu $k0, $k1, 0x38         # the first word: the stored-back word
    sw    $k0, 0x24($k1)
    epc_ring_handler logs

    .balign 4
values:
    .word 0x80110068
