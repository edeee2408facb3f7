# Timer 2 interrupts landing in legs of a generated program's search loop
# (the loop of interp_pgxp_legs_left_kinds: t2, t4 and s4 each leg that
# writes them makes through steps that all reach its end), the count's
# start taken from the row; the short leg after the long one moves the
# bound and a0, which the long leg's steps into t4 and s4 read, then
# shifts the count by a constant: 0 where the loop ends (a count of -2, a0
# of the other sign than the long leg met) or a0 of 0 (a count of 4), so
# that a steady run of the legs stops there on values other than those the
# long leg ended with. The inner loop runs seven times a call, called 256
# times for each row: each caller stores t2, t4 and s4 as the loop left
# them (at 0x80111000 on, sixteen bytes a call, 0x1000 a row). The handler
# saves t2, t4 and s4 at each interrupt as a system's handler saves those
# it finds.
    .include "interp_pgxp_legs_left_start.inc"
# A row each: the mask (its top bit set, t9 = -1 aside, so that t4 stays
# at or above 0) and the count's start (two past a multiple of four ends
# the loop at -2; a multiple of four meets a0 of 0 and a count of 0).
    .macro row mask, start, at
    li    $t9, \mask
    li    $t5, \start
    li    $s6, 256
    addiu $s5, $s2, 0x1000+\at
1:  jal   search
    nop
    sw    $t2, 0($s5)
    sw    $t4, 4($s5)
    sw    $s4, 8($s5)
    addiu $s6, $s6, -1
    bnez  $s6, 1b
    addiu $s5, $s5, 16
    .endm
    row   0x80000000, 10, 0
    row   0x8000FFFF, 14, 0x1000
    row   0xFFFF0000, 6, 0x2000
    row   0x8000FFFF, 8, 0x3000

    move  $ra, $s7               # the last row's loop again, returning to the caller
    timer2_irq_stop

search:
    la    $t1, pointer
    li    $a1, 7
inner:
    lw    $a2, 0($t1)
    li    $a3, 14
    li    $a0, 10
    move  $v1, $zero
    move  $v0, $t5
    sra   $s4, $a0, 31
again:
    and   $t2, $s4, $t9
    xor   $t2, $t2, $v1
    addiu $t2, $t2, -1
    sltu  $t4, $v0, $a3
    addu  $t4, $t4, $t2
    and   $t4, $t4, $s4
    bltz  $t4, again             # never taken: t4 stays at or above 0
    slti  $t2, $v0, -1
    bnez  $t2, step
    move  $a3, $v0
down:
    sra   $s4, $a0, 31
    sra   $v1, $v0, 31
    and   $t2, $s4, $t9
    addiu $v0, $v0, -4
    xor   $t2, $t2, $v1
    addiu $t2, $t2, -1
    sltu  $t4, $v0, $a3
    addu  $t4, $t4, $t2
    and   $t4, $t4, $s4
    bltz  $t4, again
    slti  $t2, $v0, -1
    move  $a3, $v0
    xori  $a0, $v0, 4
    sll   $a0, $a0, 1            # a count of 4: a stop past the bound's and a0's moves
    addiu $t7, $v0, 2
    sll   $t7, $t7, 1            # a count of -2 (the loop's end): one past a0's sign turning
    beqz  $t2, down
    nop
step:
    addiu $a1, $a1, -1
    bnez  $a1, inner
    sw    $t0, 0($a2)
    jr    $ra
    nop
# The word the loop's pointer is loaded from, as the program's image holds it.
pointer:
    .word 0x80110900

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves t2, t4 and s4 (at 0x80001000,
# 0x80001400 and 0x80001800 on, by interrupt) as a system's handler saves
# the registers it finds.
    epc_ring_handler handler, $t2, $t4, $s4
