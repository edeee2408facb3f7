# Timer 2 interrupts landing in an outer loop's legs (CPU mode) whose half
# loads' kinds die unread: a 16-bit count loaded and masked into a register
# an SLTIU writes again, the count's half cleared by an SH of $zero (no
# precise half) or counted up by an SH of a masked sum (a precise one);
# an LH an SLTIU reads alone; beside them half loads whose kinds a later
# step reads: an LHU over a seeded word's shadow summed on, an LH shifted,
# each stored back, and the count's half shifted into an address an LW
# takes and a SW stores; at the branches, an LHU whose kind the delay
# slot's sum reads and one whose register the slot's ANDI writes again. The inner loop's two passes make it a leg. The
# handler logs each EPC as interp_block_irq's does; the words are at
# 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    li    $s4, 400
    li    $t6, 0x7FF0
    sh    $t6, 0x2A($s3)
outer:
    sh    $zero, 0x20($s3)       # the count's half: no precise half
    lhu   $v0, 0x20($s3)
    andi  $v0, $v0, 0xFFFF
    sltiu $v0, $v0, 2
    beqz  $v0, done
    andi  $t7, $s4, 7
    sh    $t7, 0x26($s3)         # a masked count's half, every pass another
inner:
    lw    $t3, 0x40($s3)         # a seeded word's shadow, which the LHU's replaces
    lhu   $t3, 0x24($s3)
    addiu $t3, $t3, 5
    sh    $t3, 0x24($s3)
    lh    $t4, 0x26($s3)
    sltiu $t4, $t4, 4
    lh    $t5, 0x2A($s3)
    sra   $t5, $t5, 1
    sh    $t5, 0x2C($s3)
    lhu   $t1, 0x20($s3)
    sll   $t1, $t1, 2
    addu  $t1, $s3, $t1
    lw    $t2, 0x40($t1)
    sw    $t1, 0x34($s3)
    lhu   $v0, 0x20($s3)
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0x20($s3)         # the count's half: a precise one
    lhu   $v0, 0x20($s3)
    andi  $v0, $v0, 0xFFFF
    sltiu $v0, $v0, 2
    sh    $t4, 0x28($s3)
    lhu   $t9, 0x24($s3)         # a kind the delay slot's sum reads
    bnez  $v0, inner
    addiu $t9, $t9, 3
    sh    $t9, 0x2E($s3)
    sw    $t2, 0x30($s3)
    addiu $s4, $s4, -1
    lhu   $t8, 0x24($s3)         # a kind the delay slot's step writes again
    bne   $s4, $zero, outer
    andi  $t8, $s4, 3
done:

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
