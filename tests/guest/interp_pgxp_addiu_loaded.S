# Timer 2 interrupts landing in a self-loop of ADDIUs of words it stores
# and loads again (PGXP CPU mode): no bound on their values but the one 16
# bits give. Each count is an AND of the sum with a 17-bit mask, both
# halves precise and no scalar, so that a sum's kind turns where its low
# half carries and where it leaves 16 bits: a countdown by 0x1236 (through
# 0, then from 0x1FFxx down across 0x10000) and a count up by 0x12F1
# (through 0x1FFFF to 0 again). Each interrupt stores the counts, the
# countdown's sum and its word in slot (entries & 63) of a ring of four
# words a slot at 0x80111000, flips bit 16 of both counts (across 16 bits
# with no carry) and logs its EPC as interp_block_irq's does. Then a
# second self-loop counts the countdown's word at 0x80110048 down by 0x136
# to the pass whose sum carries, which ends it. Each row's results land at
# 0x80110800 on, eight words a row; the counts' words are at 0x80110040
# and 0x80110044.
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

    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $s6, $s5, 0x800        # each row's words
    lui   $a2, 0x0001
    ori   $a2, $a2, 0xFFFF       # the mask: both halves precise
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $v0, 0($s4)            # the counts' first values
    lw    $v1, 4($s4)
    nop
    and   $v0, $v0, $a2          # of both halves, no scalar
    and   $v1, $v1, $a2
    li    $s2, 1500
self:
    sw    $v0, 0x40($s5)
    sw    $v1, 0x44($s5)
    lw    $t0, 0x40($s5)         # loaded again: no bound
    lw    $t1, 0x44($s5)
    nop
    addiu $t2, $t0, -0x1236      # carries below 0x1236, leaves 16 bits past 0xFFFF
    addiu $t3, $t1, 0x12F1       # carries past 0xED0E, leaves 16 bits past 0xFFFF
    and   $v0, $t2, $a2
    and   $v1, $t3, $a2
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    sw    $v0, 0($s6)
    sw    $v1, 4($s6)
    sw    $t2, 8($s6)
    sw    $t3, 12($s6)
    sw    $v0, 0x48($s5)
edge:
    lw    $t0, 0x48($s5)         # loaded: no bound
    nop
    addiu $t2, $t0, -0x136       # its last pass the one that carries
    and   $a0, $t2, $a2
    sw    $a0, 0x48($s5)         # of the kind that pass gave
    bgez  $t2, edge
    nop
    sw    $a0, 16($s6)
    sw    $t2, 20($s6)
    addiu $s6, $s6, 32
    addiu $s4, $s4, 8
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the entries so far
    lui   $k1, 0x8011
    andi  $k0, $k0, 63
    sll   $k0, $k0, 4
    addu  $k0, $k0, $k1
    sw    $v0, 0x1000($k0)       # the counts and sums as the interrupt finds them
    sw    $v1, 0x1004($k0)
    sw    $t2, 0x1008($k0)
    lw    $k1, 0x40($k1)         # the countdown's word, its shadow as the pass left it
    nop
    sw    $k1, 0x100C($k0)
    lui   $k1, 0x0001
    xor   $v0, $v0, $k1          # the counts moved across 16 bits with no carry
    xor   $v1, $v1, $k1
    epc_ring_handler name=log

    .balign 4
rows:                            # the counts' first values
    .word 0x00000100, 0x0001FF00
    .word 0x0000FFFF, 0x00000000
    .word 0x00011235, 0x0000ED0E
    .word 0x0001FFFF, 0x0000ED0F
rows_end:
