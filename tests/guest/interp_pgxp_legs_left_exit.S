# Timer 2 interrupts landing in legs of a generated program's search loop
# (two registers, t2 and t4, each leg that writes them makes through steps
# that all reach its end), the loop left by its one way out after three
# outer passes and called 128 times for each row of a table of masks: each
# caller stores t2 and t4 as the loop's last writing leg left them (at
# 0x80111000 on, eight bytes a call, 0x400 a row). The inner loop ends
# while its count is still above -2, so that t4 leaves it of a kind other
# than the one it holds where an interrupt's return has the loop go on.
# The handler saves t2, t4 and s4 at each interrupt as a system's handler
# saves those it finds.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra               # the caller's, which the rows' calls take
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1501

    lui   $s2, 0x8011            # data on a page of its own
    li    $t0, 0x55
# The masks, a row each (the top bit set, t9 = -1 aside, so that t4 stays
# at or above 0).
    .macro row mask, at
    li    $t9, \mask
    li    $s6, 128
    addiu $s5, $s2, 0x1000+\at
1:  jal   search
    nop
    sw    $t2, 0($s5)
    sw    $t4, 4($s5)
    addiu $s6, $s6, -1
    bnez  $s6, 1b
    addiu $s5, $s5, 8
    .endm
    row   0x80000000, 0
    row   0x8000FFFF, 0x400
    row   0xFFFF0000, 0x800
    row   0x80010000, 0xC00

    move  $ra, $s7
    timer2_irq_stop

search:
    la    $t1, pointer
    li    $s3, 3
outer:
    li    $a1, 7
inner:
    lw    $a2, 0($t1)
    li    $a3, 14
    li    $a0, 10
    move  $v1, $zero
    li    $v0, 10
    sra   $s4, $a0, 31
again:
    and   $t2, $s4, $t9
    xor   $t2, $t2, $v1
    addiu $t2, $t2, -1
    sltu  $t4, $v0, $a3
    addu  $t4, $t4, $t2
    and   $t4, $t4, $s4
    bltz  $t4, again             # never taken: t4 stays at or above 0
    slti  $t2, $v0, -2
    bnez  $t2, step
    move  $a3, $v0
down:
    xori  $a0, $v0, 4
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
    slti  $t2, $v0, -2
    beqz  $t2, down
    move  $a3, $v0
step:
    addiu $a1, $a1, -1
    bnez  $a1, inner
    sw    $t0, 0($a2)
    addiu $s3, $s3, -1
    bnez  $s3, outer
    nop
    jr    $ra
    nop
# The word the loop's pointer is loaded from, as the program's image holds it.
pointer:
    .word 0x80110900

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves t2, t4 and s4 (at 0x80001000,
# 0x80001400 and 0x80001800 on, by interrupt) as a system's handler saves
# the registers it finds.
handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, 0x100($k1)
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    sw    $t2, 0x1000($k0)
    sw    $t4, 0x1400($k0)
    sw    $s4, 0x1800($k0)
    mfc0  $k1, $14
    nop
    sw    $k1, 0x200($k0)
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
