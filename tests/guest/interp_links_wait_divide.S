# A wait on a word as csmith leaves one: a loop on itself loading a pointer
# and the word it points at, going back only while the word ANDed with its
# pass count's low three bits is zero (once in eight passes), then a
# division by the word in a branch's delay slot and its quotient read past
# it, the dividend stepped, the three blocks going round 3000 times. Timer 2
# interrupts land among them; the handler zeroes the word on every fourth
# of its entries and gives it back on the next, so that most entries into
# the wait fall through on their first pass, some after a second and some
# go round until the next interrupt, and logs each EPC as interp_block_irq's does. The
# quotients' sum and the dividend are stored at 0x80110000 and 0x80110004.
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

    lui   $s5, 0x8011
    addiu $t0, $s5, 0x10
    sw    $t0, 0x20($s5)         # the word's pointer
    li    $t0, 7
    sw    $t0, 0x10($s5)         # the word
    li    $v0, 0x0944DA21
    move  $s3, $zero
    move  $t4, $zero
    li    $s2, 3000

    timer2_irq_start 997

wait:
    lw    $v1, 0x20($s5)
    addiu $t4, $t4, 1
    lw    $v1, 0($v1)
    andi  $t5, $t4, 7
    and   $v1, $v1, $t5          # zero on every eighth pass too
    beq   $v1, $zero, wait
    nop
    bne   $v1, $zero, quotient
    div   $zero, $v0, $v1        # delay slot
    addiu $s6, $s6, 1            # (never: the word is not zero here)
quotient:
    mflo  $v1
    addu  $s3, $s3, $v1
    addiu $v0, $v0, 0x3D
    addiu $s2, $s2, -1
    bne   $s2, $zero, wait
    nop
    sw    $s3, 0($s5)
    sw    $v0, 4($s5)
    move  $ra, $s4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the entries before this one
    lui   $k1, 0x8011
    andi  $k0, $k0, 3
    bne   $k0, $zero, word
    ori   $k0, $zero, 7          # delay slot
    move  $k0, $zero
word:
    sw    $k0, 0x10($k1)
    epc_ring_handler logs
