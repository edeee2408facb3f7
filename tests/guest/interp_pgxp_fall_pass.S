# Timer 2 interrupts landing in a vertex pass longer than a block, as a
# game's integer transform makes it: three halves loaded, sums of their
# shifts with fixed-point constants, three `sra ...,12` fractions stored
# as words, the pointers stepped; the decoder cuts the pass after 32 steps,
# the first block falling into the second. 16 vertices of 8 bytes at
# 0x80110200, their results (12 bytes each) from 0x80110400 on, a row's
# after the row before's. For each row of a table the vertices' halves are
# stored again first, each by SH, from a value of both halves precise or
# of none, as the row's mask's bits for x, y and z say (loads of them then
# of either kind); the handler, by the switch at 0x80110100, stores a
# vertex's x again from a precise value (bit 0) or clears its z (bit 1),
# the vertex by its count, and logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011
    timer2_irq_start 997

    la    $s6, rows
    li    $s4, 4
    addiu $s2, $s3, 0x400        # each row's results
row:
    lw    $s7, 0($s6)            # which halves are stored precise (bits 0-2: x, y, z)
    lw    $t0, 4($s6)            # the handler's switch
    nop
    sw    $t0, 0x100($s3)
    # The vertices: x = 37 i - 300, y = 250 - 29 i, z = 11 i - 90, each
    # stepped from a value made with both halves precise (an LUI's, shifted
    # down by 16); the other way XORed twice with a count of no halves.
    lui   $v0, 0xFED4
    sra   $v0, $v0, 16
    lui   $v1, 0x00FA
    sra   $v1, $v1, 16
    lui   $a0, 0xFFA6
    sra   $a0, $a0, 16
    addiu $a1, $s3, 0x200
    move  $t9, $zero
fill:
    andi  $t5, $s7, 1
    bne   $t5, $zero, 1f
    move  $t2, $v0               # (delay slot)
    xor   $t2, $v0, $t9
    xor   $t2, $t2, $t9
1:  sh    $t2, 0($a1)
    andi  $t5, $s7, 2
    bne   $t5, $zero, 1f
    move  $t3, $v1
    xor   $t3, $v1, $t9
    xor   $t3, $t3, $t9
1:  sh    $t3, 2($a1)
    andi  $t5, $s7, 4
    bne   $t5, $zero, 1f
    move  $t4, $a0
    xor   $t4, $a0, $t9
    xor   $t4, $t4, $t9
1:  sh    $t4, 4($a1)
    addiu $v0, $v0, 37
    addiu $v1, $v1, -29
    addiu $a0, $a0, 11
    addiu $t9, $t9, 1
    li    $t5, 16
    bne   $t9, $t5, fill
    addiu $a1, $a1, 8

    # The constants, as a compiler makes them: translations scaled by 4096.
    lui   $a3, 0x6
    addiu $a3, $a3, 16384        # 100 << 12
    lui   $a2, 0xFFFC
    ori   $a2, $a2, 0xE000       # -50 << 12
    lui   $t0, 0x7D              # 2000 << 12
    li    $s5, 40                # passes
pass:
    addiu $a1, $s3, 0x200
    move  $a0, $s2
    addiu $t1, $a0, 16 * 12
vertex:
    lh    $t5, 0($a1)
    lh    $t3, 4($a1)
    sll   $v0, $t5, 3
    subu  $v0, $v0, $t5
    sll   $t2, $t3, 3
    sll   $t6, $t3, 5
    subu  $t2, $t2, $t3
    subu  $t6, $t6, $t3
    sll   $v0, $v0, 4
    lh    $t4, 2($a1)
    subu  $v0, $v0, $t5
    sll   $v1, $t5, 5
    sll   $t2, $t2, 4
    sll   $t6, $t6, 2
    subu  $t2, $t2, $t3
    subu  $v1, $v1, $t5
    subu  $t6, $t6, $t3
    sll   $v0, $v0, 3
    subu  $v0, $v0, $t5
    sll   $t8, $t4, 5
    sll   $t2, $t2, 2
    sll   $v1, $v1, 6
    sll   $t6, $t6, 2
    subu  $t8, $t8, $t4
    subu  $t6, $t6, $t3
    sll   $t7, $t5, 10
    subu  $t2, $t2, $t3
    addu  $v1, $v1, $t5
    sll   $v0, $v0, 2
    subu  $v0, $v0, $t5
    sll   $t2, $t2, 2
    addu  $t5, $t7, $a2          # the 32nd step: the block falls into the next
    addu  $v1, $v1, $t0
    sll   $t7, $t8, 7
    sll   $t4, $t4, 10
    sll   $t8, $t6, 3
    sll   $t9, $t3, 11
    addu  $t2, $t2, $t3
    addu  $v0, $v0, $a3
    addu  $t5, $t5, $t7
    subu  $v1, $v1, $t4
    subu  $t3, $t8, $t6
    subu  $v0, $v0, $t9
    addu  $t2, $t5, $t2
    addu  $v1, $v1, $t3
    sra   $v0, $v0, 12
    sra   $t2, $t2, 12
    sra   $v1, $v1, 12
    sw    $v0, 0($a0)
    sw    $t2, 4($a0)
    sw    $v1, 8($a0)
    addiu $a0, $a0, 12
    bne   $t1, $a0, vertex
    addiu $a1, $a1, 8            # delay slot

    addiu $s5, $s5, -1
    bne   $s5, $zero, pass
    nop

    addiu $s2, $s2, 16 * 12
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s6, $s6, 8

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, a vertex's x stored again or its z cleared;
# then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lw    $t0, 0x100($k1)        # the count picks the vertex
    lui   $k1, 0x8011
    andi  $t0, $t0, 15
    sll   $t0, $t0, 3
    addu  $t0, $t0, $k1
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t1, $k0, 1
    beq   $t1, $zero, 1f
    andi  $k0, $k0, 2            # (delay slot)
    lui   $t1, 0x0123
    sra   $t1, $t1, 16
    sh    $t1, 0x200($t0)
1:  beq   $k0, $zero, 2f
    nop
    sh    $zero, 0x204($t0)
2:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    lw    $t1, 0x184($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # precise halves (x, y, z bits), switch
    .word 7, 0
    .word 1, 1
    .word 4, 2
    .word 2, 3
