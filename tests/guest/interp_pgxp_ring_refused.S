# A ring of two legs (the branch between them never taken) whose lap loads
# ten words, more than one block's steady pass keeps, and stores a register
# of precise halves, set before the ring, into W0 (0x80110000), which it
# loads, by another base holding the same address: from the first lap on W0
# holds a shadow not empty for its value, so no steady run of the lap holds,
# run after run (the lap clears the register it loads W0 into). Timer 2 interrupts land among the laps; the
# handler logs the ring's copy of W0's load (0x80110400 on, by entry) and
# goes on into the handler that logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s4, 0x8011            # the words, on a page of their own
    la    $s5, plain
    move  $t1, $s4
    move  $t2, $s5
    addiu $t3, $s5, 40
copy:
    lw    $t0, 0($t2)
    addiu $t2, $t2, 4
    sw    $t0, 0($t1)
    bne   $t2, $t3, copy
    addiu $t1, $t1, 4
    lui   $a3, 0x0102            # precise halves (PGXP CPU mode)
    ori   $a3, $a3, 0x0304
    move  $s6, $s4

    timer2_irq_start 9001

    li    $s2, 6000
leg1:
    lw    $t0, 0($s4)            # W0
    lw    $t1, 4($s4)
    lw    $t2, 8($s4)
    lw    $t3, 12($s4)
    lw    $t4, 16($s4)
    addu  $t1, $t1, $t2
    addu  $t1, $t1, $t4
    sw    $t1, 0x180($s4)
    beq   $t3, $s5, never1       # no plain word is the table's address
    nop
leg2:
    lw    $t5, 20($s4)
    lw    $t6, 24($s4)
    lw    $t7, 28($s4)
    lw    $t8, 32($s4)
    lw    $t9, 36($s4)
    addu  $t5, $t5, $t6
    addu  $t5, $t5, $t8
    sw    $t5, 0x184($s4)
    addu  $t7, $t7, $t9
    sw    $t7, 0x18C($s4)
    sw    $a3, 0($s6)            # into W0 by another base
    sw    $t0, 0x188($s4)        # W0's copy
    move  $t0, $zero             # the copy's register ends each lap of no shadow
    addiu $s2, $s2, -1
    bne   $s2, $zero, leg1
    nop

    timer2_irq_stop

never1:
    b     leg2
    sw    $s2, 0x198($s4)        # delay slot

    .align 2
plain:
    .word 0x00C0FFEE, 0x8011ABCD, 0x00000003, 0x7FFF0001
    .word 0x00000000, 0xFFFF8000, 0x00010000, 0x0000FFFF
    .word 0x80110000, 0x00005A5A

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the entries before this one
    lui   $k1, 0x8011
    andi  $gp, $k0, 0x3F
    sll   $gp, $gp, 2
    addu  $gp, $gp, $k1
    lw    $fp, 0x188($k1)        # the ring's copy of W0 as its last lap left it
    nop
    sw    $fp, 0x400($gp)
    j     ring_handler
    nop
    epc_ring_handler ring_handler
