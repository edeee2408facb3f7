# A ring of two legs whose lap loads more words than a block's pass holds
# (twenty, as csmith's pointer chains make it: a word reached through two
# loaded pointers, loaded again later in the lap through the same chain,
# three deep), beside dead word loads, a byte cleared through a loaded
# pointer and read back with LB (and an LBU of a byte no step stores),
# the sum's overflow test (LUI 0x8000, ANDs, XORs, a SUBU) choosing the
# leg, a word read, XORed and stored back through a loaded pointer, a
# count kept in a word (LW, ADDIU, SW) that ends the ring, a word's own
# address stored through a pointer only the lap's nineteenth load takes,
# and the sign of a word no step stores (K, the twentieth load, ANDed
# with a register no step writes), stored. For each row of X (the word
# the chains reach) and counts: one whose sums never overflow, one whose
# do on every lap (the shorter leg). Timer 2 interrupts land among the
# laps; the handler logs four registers the laps write (v0, a0, a2, a3)
# by entry at 0x80110800 on (64 of 16 bytes), gives K 1 of precise halves
# or 0x80000001 of no shadow by entry (two in turn) and X the same value
# of precise halves on odd entries and of no shadow on even ones, then
# logs each EPC as interp_block_irq's does. The words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s5, 0x8011            # the words, on a page of their own
    ori   $t0, $s5, 0x40
    sw    $t0, 0x00($s5)         # the byte's pointer
    ori   $t0, $s5, 0x50
    sw    $t0, 0x04($s5)         # W's
    ori   $t0, $s5, 0x60
    sw    $t0, 0x08($s5)         # P1, naming P2
    ori   $t0, $s5, 0x70
    sw    $t0, 0x0C($s5)         # where the own word's address goes
    ori   $t0, $s5, 0x64
    sw    $t0, 0x60($s5)         # P2, naming X
    sw    $zero, 0x14($s5)       # the flag
    li    $t0, 1
    sw    $t0, 0x20($s5)         # K
    ori   $t0, $s5, 0x70
    sw    $t0, 0x28($s5)         # the own word's address's, again
    li    $t0, 0x37
    sb    $t0, 0x40($s5)
    la    $t2, plain
    lw    $t1, 0($t2)            # of no shadow
    nop
    sw    $t1, 0x50($s5)         # W
    li    $s6, 1                 # no step writes it: the SLTU's
    move  $v1, $zero

    timer2_irq_start 4001

    la    $s7, rows
    li    $fp, 2
row:
    lw    $t0, 0($s7)            # X
    lw    $t1, 4($s7)            # the laps
    sw    $t0, 0x64($s5)
    sw    $t0, 0x7C($s5)         # (the handler's copy)
    sw    $t1, 0x10($s5)
    move  $a2, $zero
leg1:
    lw    $v0, 0($s5)            # dead: the next load writes $v0 first
    lw    $v0, 0($s5)            # the byte's pointer
    lw    $a3, 4($s5)            # W's
    sb    $zero, 0($v0)
    lw    $v0, 8($s5)            # P1
    lw    $t3, 4($s5)            # W's again, for the second leg
    lw    $v0, 0($v0)            # P2, through P1
    lw    $s4, 0($s5)            # the byte's, for the LB
    lw    $a0, 0($v0)            # X, through P2
    lui   $v0, 0x8000
    sltu  $a2, $s6, $a0
    xor   $t1, $a0, $a2
    and   $v0, $t1, $v0
    xor   $v0, $v0, $a2
    subu  $v0, $v0, $a0
    xor   $v0, $v0, $a0
    and   $v0, $v0, $t1
    lw    $t2, 12($s5)
    bltz  $v0, leg2b             # the sum overflows
    nop
leg2:
    subu  $a2, $a2, $a0
leg2b:
    lw    $v0, 0($a3)            # W
    nop
    xor   $v0, $v0, $a2
    sw    $v0, 0($a3)
    lb    $v0, 0($s4)            # the byte the first leg cleared
    lbu   $t1, 3($s4)            # and one no step stores (0)
    lw    $a0, 0x10($s5)         # the count
    or    $v0, $v0, $t1
    slti  $v0, $v0, 3
    lw    $a2, 0($t3)            # W again
    xori  $v0, $v0, 1
    lw    $a3, 0x14($s5)         # dead: the next lap writes $a3 first
    lw    $t4, 8($s5)            # P1 again
    lw    $t7, 4($s5)            # W's again
    lw    $t4, 0($t4)            # P2, through P1
    lw    $t7, 0($t7)            # W, through its pointer
    lw    $t5, 0($t4)            # X, through P2
    lw    $t6, 0x28($s5)         # where the own word's address goes, from a word of its own
    lw    $t8, 0x20($s5)         # K: no step stores it, its value known
    xor   $a2, $a2, $t5
    xor   $a2, $a2, $t7
    sw    $v0, 0x18($s5)         # the own word
    sb    $zero, 0x19($s5)       # its second byte: the SB drops its low half
    and   $t9, $t8, $s1          # K's sign: of a kind K's value decides
    sw    $t9, 0x24($s5)
    addiu $a0, $a0, -1
    addiu $v0, $s5, 0x18         # its address
    sw    $a0, 0x10($s5)
    sltu  $v1, $a2, $v1
    bne   $a0, $zero, leg1
    sw    $v0, 0($t6)            # delay slot: through the late pointer
    addiu $fp, $fp, -1
    bne   $fp, $zero, row
    addiu $s7, $s7, 8

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F         # the entry's log: four registers as it
    sll   $k0, $k0, 4            # finds them (their shadows with them)
    addu  $k0, $k0, $k1
    sw    $v0, 0x800($k0)
    sw    $a0, 0x804($k0)
    sw    $a2, 0x808($k0)
    sw    $a3, 0x80C($k0)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 2            # K by entry, two in turn: 1 of precise
    beq   $k0, $zero, 2f         # halves, then 0x80000001 of no shadow
    li    $k0, 1                 # delay slot
    la    $k0, kfar
    lw    $k0, 0($k0)
    nop
2:  sw    $k0, 0x20($k1)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 1
    bne   $k0, $zero, precise
    li    $gp, 2                 # delay slot
    lw    $k0, 0x7C($k1)         # X of no shadow (a load's)
    b     logs
    sw    $k0, 0x64($k1)         # delay slot
precise:
    bne   $fp, $gp, 1f           # the row's X as a constant: precise halves
    lui   $k0, 0x8000            # delay slot
    lui   $k0, 0x0001
    ori   $k0, $k0, 0x2345
1:  sw    $k0, 0x64($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # X, the laps
    .word 0x00012345, 1600
    .word 0x80000000, 1400       # 1 - X overflows
plain:
    .word 0x5A5A00C3
kfar:
    .word 0x80000001
