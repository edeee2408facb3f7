# A ring of three legs (the branches between them never taken) whose lap
# loads twenty words, more than one block's steady pass keeps, the last
# leg's eight plain words first: from wherever a lap begins, the words past
# them are the pointer W8 (0x80110020), the two words it names, which the
# lap also stores through, and W9. Timer 2 interrupts land among the laps;
# the handler logs the ring's copies of W9 and of the pointer's first word
# (0x80110400 and 0x80110500 on, by entry; the lap clears the registers it
# copied them from), then turns them: W9 of precise halves on odd entries,
# of none on even ones; the pointer to T1 (0x80110070, its first word of
# precise halves) on entries 2 and 3 of each four, to T0 (0x80110060, of
# none) on the rest. Then a ring of two legs whose lap loads a pointer A
# and a word through it, which it copies to a word of its own and to one a
# lap (0x80110C00 on), and stores through a loaded base B that walks up a
# word a lap, of a register of no shadow (a quiet store), till it writes A:
# A then names a word of precise halves. The handler logs that ring's copy
# (0x80110600 on) and sets A and B back. It goes on into the handler that
# logs each EPC as interp_block_irq's does.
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
    # 0x80110000 to 0x8011005C from the plain words, of no shadow (W8: T0).
    move  $t1, $s4
    move  $t2, $s5
    addiu $t3, $s5, 96
copy:
    lw    $t0, 0($t2)
    addiu $t2, $t2, 4
    sw    $t0, 0($t1)
    bne   $t2, $t3, copy
    addiu $t1, $t1, 4
    lw    $t0, 0($s5)
    nop
    sw    $t0, 0x60($s4)         # T0
    sw    $t0, 0x64($s4)
    sw    $t0, 0x74($s4)
    lui   $a3, 0x0102            # T1: precise halves (PGXP CPU mode)
    ori   $a3, $a3, 0x0304
    sw    $a3, 0x70($s4)

    timer2_irq_start 9001

    li    $s2, 4800
leg1:
    lw    $t0, 0($s4)
    lw    $t1, 4($s4)
    lw    $t2, 8($s4)
    lw    $t3, 12($s4)
    addu  $t0, $t0, $t1
    sw    $t0, 0x180($s4)
    beq   $t3, $s5, never1       # no plain word is the table's address
    nop
leg2:
    lw    $t4, 16($s4)
    lw    $t5, 20($s4)
    lw    $t6, 24($s4)
    lw    $t7, 28($s4)
    addu  $t4, $t4, $t5
    sw    $t4, 0x184($s4)
    beq   $t6, $s5, never2
    nop
leg3:
    lw    $s6, 0x28($s4)
    lw    $s7, 0x2C($s4)
    lw    $a0, 0x30($s4)
    lw    $a1, 0x34($s4)
    lw    $a2, 0x38($s4)
    lw    $a3, 0x3C($s4)
    lw    $v0, 0x40($s4)
    lw    $v1, 0x44($s4)
    lw    $t8, 0x20($s4)         # the pointer
    addu  $a0, $a0, $a1
    lw    $t9, 0($t8)            # through the pointer
    lw    $s1, 0x24($s4)         # W9
    lw    $t1, 4($t8)
    sw    $t9, 0x188($s4)
    sw    $s1, 0x18C($s4)
    sw    $t1, 8($t8)            # through the pointer
    move  $t9, $zero             # the copies' registers end each lap of no shadow
    move  $s1, $zero
    addu  $v0, $v0, $v1
    sw    $v0, 0x190($s4)
    sw    $a0, 0x194($s4)
    addiu $s2, $s2, -1
    bne   $s2, $zero, leg1
    nop

    # The second ring's words: A (0x80110840) names T0 (0x80110260, of no
    # shadow); B (0x80110204) names the word its quiet store writes, from
    # 0x80110800 on, and C (0x80110208) holds T1's address (0x80110270, of
    # precise halves); the handler sets A and B so again.
    la    $t5, table2
    lw    $t0, 0($t5)
    lw    $t1, 4($t5)
    lw    $t2, 8($t5)
    lw    $t3, 12($t5)
    sw    $t0, 0x840($s4)        # A
    sw    $t1, 0x204($s4)        # B
    sw    $t2, 0x208($s4)        # C
    sw    $t3, 0x260($s4)        # T0
    lui   $a3, 0x0506
    ori   $a3, $a3, 0x0708
    sw    $a3, 0x270($s4)        # T1

    li    $s2, 3000
ring2:
    lw    $t0, 0x840($s4)        # A, the pointer
    lw    $t2, 0x204($s4)        # B
    lw    $t3, 0x208($s4)        # C
    addiu $a0, $s2, 1
    lw    $t1, 0($t0)            # through A
    addiu $t4, $t2, 4            # B's next word
    sw    $t3, 0($t2)            # through B, of no shadow: at A on the seventeenth lap, which then names T1
    sw    $t4, 0x204($s4)        # B walks on
    sw    $t1, 0x280($s4)        # the copy of A's word
    sw    $t1, 0x400($t2)        # and a copy a lap, from 0x80110C00 on
    beq   $t3, $s5, never3
    move  $t1, $zero             # delay slot
ring2b:
    addiu $s2, $s2, -1
    bne   $s2, $zero, ring2
    nop

    timer2_irq_stop

never1:
    b     leg2
    sw    $s2, 0x198($s4)        # delay slot
never2:
    b     leg3
    sw    $s2, 0x19C($s4)        # delay slot
never3:
    b     ring2b
    sw    $s2, 0x28C($s4)        # delay slot

    .align 2
plain:
    .word 0x00C0FFEE, 0x8011ABCD, 0x00000003, 0x7FFF0001
    .word 0x00000000, 0xFFFF8000, 0x00010000, 0x0000FFFF
    .word 0x80110060, 0x00005A5A, 0x11111111, 0x22222222
    .word 0x76543210, 0x33333333, 0x44444444, 0x55555555
    .word 0x66666666, 0x77777777, 0x88888888, 0x99999999
    .word 0x0000AAAA, 0xBBBB0000, 0x00CCCC00, 0xDD0000DD
targets:
    .word 0x80110060, 0x80110070
table2:
    .word 0x80110260, 0x80110800, 0x80110270, 0x0BADF00D

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the entries before this one
    lui   $k1, 0x8011
    andi  $gp, $k0, 0x3F
    sll   $gp, $gp, 2
    addu  $gp, $gp, $k1
    lw    $fp, 0x18C($k1)        # the ring's copy of W9 as its last lap left it
    nop
    sw    $fp, 0x400($gp)
    lw    $fp, 0x188($k1)        # and of the pointer's first word
    nop
    sw    $fp, 0x500($gp)
    lw    $fp, 0x280($k1)        # and the second ring's copy
    nop
    sw    $fp, 0x600($gp)
    la    $fp, table2
    lw    $gp, 0($fp)
    lw    $fp, 4($fp)
    sw    $gp, 0x840($k1)        # A names T0 again
    sw    $fp, 0x204($k1)        # and B its first word
    andi  $gp, $k0, 1
    beq   $gp, $zero, 1f
    nop
    lui   $fp, 0x1234            # W9 of precise halves
    b     2f
    ori   $fp, $fp, 0x5678       # delay slot
1:  lw    $fp, 0x30($k1)         # W9 of no shadow
    nop
2:  sw    $fp, 0x24($k1)
    la    $fp, targets
    srl   $gp, $k0, 1
    andi  $gp, $gp, 1
    sll   $gp, $gp, 2
    addu  $fp, $fp, $gp
    lw    $fp, 0($fp)            # T0 or T1, a word of no shadow
    nop
    sw    $fp, 0x20($k1)
    j     ring_handler
    nop
    epc_ring_handler ring_handler
