# A self-loop as C compilers leave t[g][j] = x with g and j globals: j
# loaded, stored back one up and reloaded for the test on every pass, the
# SH's address a LUI base plus 2 * (10 * g + j), x the base (of its kind). In
# the first lap of each round the table lies apart from g's and j's words; in
# the second it lies so that t[1][4] is g's low half, which the store makes
# 0xE4 part-way through the row (the passes after it reload g, of the store's
# shadow, and store far past the table).
# Each run's last sum and g are stored after the loop. Timer 2 interrupts land
# among the passes; the handler logs each EPC in a ring at 0x80000200.
# g's word is at 0x80110100, j's at 0x80110104, the tables at 0x801100E4 and
# 0x80110140, the last run's sums at 0x80110180, each run's g at 0x80110400
# and its sum at 0x80111400.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 0x1357

    lui   $v1, 0x8011
    li    $s4, 0x180             # rounds
round:
    li    $s5, 2
lap:
    lui   $a2, 0x8011
    addiu $a2, $a2, 0x0140       # the table apart
    li    $t1, 1
    bne   $s5, $t1, 1f
    nop
    addiu $a2, $a2, -0x5C        # 0x801100E4: t[1][4] is g's low half
1:  move  $t0, $a2              # the value stored, of the base's kind
    sw    $t0, 0x1F0($v1)        # (its shadow out)
    sw    $zero, 0x100($v1)
row:
    sw    $zero, 0x104($v1)      # j
store:
    lw    $a1, 0x100($v1)        # g
    lw    $a0, 0x104($v1)        # j
    sll   $v0, $a1, 2
    addu  $v0, $v0, $a1
    sll   $v0, $v0, 1
    addu  $v0, $v0, $a0
    sll   $v0, $v0, 1
    addu  $v0, $a2, $v0          # the pass's last sum
    addiu $a0, $a0, 1
    sw    $a0, 0x104($v1)        # j + 1 to its word
    lw    $t4, 0x104($v1)        # and back for the test
    nop
    sltiu $t4, $t4, 10
    sh    $t0, 0($v0)
    bnez  $t4, store
    nop
    sll   $t2, $s5, 2
    addu  $t2, $t2, $v1
    sw    $v0, 0x180($t2)        # the run's last sum
    sll   $t3, $s4, 3
    addu  $t3, $t3, $t2
    sw    $a1, 0x400($t3)        # and its g and last sum, by round and lap
    sw    $v0, 0x1400($t3)
    lw    $v0, 0x100($v1)
    nop
    addiu $v0, $v0, 1
    sw    $v0, 0x100($v1)
    lw    $v0, 0x100($v1)
    nop
    sltiu $v0, $v0, 3
    bnez  $v0, row
    nop
    addiu $s5, $s5, -1
    bne   $s5, $zero, lap
    nop
    addiu $s4, $s4, -1
    bne   $s4, $zero, round
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080
    epc_ring_handler
