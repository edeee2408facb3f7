# Self-loops whose copies make the same values on every pass from registers
# they leave alone (as interp_block_steady_fixed's first and last), one of
# them beside a sum its exit reads, while timer 2 interrupts land among the
# passes and the handler runs a loop of that shape of its own, with other
# constants, a shorter count and its store elsewhere, between saving the
# registers it uses and loading them back: between two steady runs of the
# interrupted loop. The handler at 0x80000080
# counts entries at 0x80000100 and logs each EPC in a ring at 0x80000200.
# The data words are at 0x80010F00, the handler's at 0x80010F40.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s4, 0x8001
    ori   $s4, $s4, 0x0F00
    li    $t1, 200
    sb    $t1, 0($s4)            # the counts, as bytes
    li    $t1, 0x5A
    sb    $t1, 3($s4)

    timer2_irq_start 0x2345

    lui   $a3, 0xE235
    ori   $a3, $a3, 0xE9C4
    li    $a2, 1
    addiu $t0, $s4, 0x20
    lbu   $s2, 0($s4)
    nop
    sll   $s2, $s2, 7
    move  $a0, $t0
    move  $v1, $t0
fixed:                           # the C program's loop, counted
    sh    $a2, 0($v1)
    move  $v0, $a3
    move  $v1, $a0
    addiu $v0, $v0, 1
    andi  $a0, $v0, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, fixed
    move  $a0, $t0               # delay slot

    addiu $t0, $s4, 0x34
    lbu   $t2, 3($s4)
    lbu   $s2, 0($s4)
    nop
    sll   $s2, $s2, 6
    move  $a0, $t0
    move  $v1, $t0
both:                            # the fixed steps beside a sum of that constant and the count
    sh    $a2, 0($v1)
    move  $v0, $a3
    move  $v1, $a0
    addiu $v0, $v0, 1
    andi  $a0, $v0, 0xFFFF
    addiu $s2, $s2, -1
    addu  $t2, $a3, $s2
    move  $a0, $t0
    bne   $t2, $a3, both
    lbu   $t2, 3($s4)            # delay slot: the sum's register loaded again, empty

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    sw    $v0, 0x140($k1)
    sw    $v1, 0x144($k1)
    sw    $a0, 0x148($k1)
    sw    $a2, 0x14C($k1)
    sw    $a3, 0x150($k1)
    sw    $t0, 0x154($k1)
    sw    $s2, 0x158($k1)
    lui   $a3, 0x1357
    ori   $a3, $a3, 0x2468
    li    $a2, 7
    lui   $t0, 0x8001
    ori   $t0, $t0, 0x0F40
    li    $s2, 300
    move  $a0, $t0
    move  $v1, $t0
own:                             # the handler's loop of the same shape
    sh    $a2, 0($v1)
    move  $v0, $a3
    move  $v1, $a0
    addiu $v0, $v0, 3
    andi  $a0, $v0, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, own
    move  $a0, $t0               # delay slot
    sw    $v0, 4($t0)
    lw    $v0, 0x140($k1)
    lw    $v1, 0x144($k1)
    lw    $a0, 0x148($k1)
    lw    $a2, 0x14C($k1)
    lw    $a3, 0x150($k1)
    lw    $t0, 0x154($k1)
    lw    $s2, 0x158($k1)
    epc_ring_count
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
