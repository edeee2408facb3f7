# Two rings of two legs as csmith leaves a loop through a pointer to a
# pointer: the first leg loads the pointer kept in a global, the pointer in
# the word it names and that word's base again, and stores the pointer back
# where it came from; the second takes the global and the pointer again,
# loads the word the pointer names, masks it and stores it back. In the
# first ring the pointer is put back as loaded (it stays on every lap); in
# the second it is put back stepped by the row's step, so each lap walks
# on over words of both halves precise and of the empty shadow (a lap
# taking the pointer as held stores the wrong kind). For each row of a
# table: the count and the step. Timer 2 interrupts land among the laps;
# the handler counts them. Each row's results at 0x80110200 on, the walked
# words at 0x80110400 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the words, on a page of their own
    addiu $s7, $s3, 0x200
    li    $t4, 0xFF00            # the mask: no walked word has its bits

    timer2_irq_start 1009

    li    $s4, 3
again:                           # the table three times over
    la    $s6, rows
    li    $s2, 4
row:
    lw    $v1, 0($s6)            # the count
    lw    $t5, 4($s6)            # the step
    addiu $t0, $s3, 0x400        # the walked words: both halves precise, every other one as loaded
    addiu $t1, $s3, 0x800
    lui   $t2, 0x0001
1:  ori   $t3, $t2, 0x0001
    sw    $t3, 0($t0)
    lw    $t8, 8($s6)
    sw    $t8, 4($t0)
    addiu $t0, $t0, 8
    bne   $t0, $t1, 1b
    nop
    addiu $t0, $s3, 0x100        # the global's word names the walk's first
    sw    $t0, 0x20($s3)
    addiu $t0, $s3, 0x400
    sw    $t0, 0x100($s3)
    move  $a3, $zero
ringa:
    lw    $v0, 0x20($s3)
    nop
    lw    $t7, 0($v0)
    lw    $t6, 0x20($s3)
    addiu $v1, $v1, -1
    or    $a3, $a3, $t7
    sw    $t7, 0($t6)            # put back as loaded
    beq   $v1, $zero, 2f
    sw    $a3, 0x30($s3)
    lw    $v0, 0x20($s3)
    nop
    lw    $t1, 0($v0)
    nop
    lw    $v0, 0($t1)
    nop
    and   $v0, $v0, $t4
    beq   $v0, $zero, ringa
    sw    $v0, 0($t1)
2:  sw    $a3, 0($s7)
    sw    $v1, 4($s7)
    lw    $t0, 0x100($s3)
    sw    $t0, 8($s7)

    lw    $v1, 0($s6)
    addiu $t0, $s3, 0x400
    sw    $t0, 0x100($s3)
    move  $a3, $zero
ringb:
    lw    $v0, 0x20($s3)
    nop
    lw    $t7, 0($v0)
    lw    $t6, 0x20($s3)
    addiu $v1, $v1, -1
    addu  $t7, $t7, $t5          # put back stepped
    sw    $t7, 0($t6)
    beq   $v1, $zero, 3f
    sw    $a3, 0x30($s3)
    lw    $v0, 0x20($s3)
    nop
    lw    $t1, 0($v0)
    nop
    lw    $v0, 0($t1)
    nop
    or    $a3, $a3, $v0
    and   $v0, $v0, $t4
    beq   $v0, $zero, ringb
    sw    $v0, 0($t1)
3:  sw    $a3, 12($s7)
    sw    $v1, 16($s7)
    lw    $t0, 0x100($s3)
    sw    $t0, 20($s7)
    addiu $s7, $s7, 32
    addiu $s2, $s2, -1
    bne   $s2, $zero, row
    addiu $s6, $s6, 12
    addiu $s4, $s4, -1
    bne   $s4, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .balign 4
rows:                            # count, step, the word stored as loaded
    .word 0x0100, 4, 0x00020002
    .word 0x00C0, 0, 0x00030003
    .word 0x0080, 8, 0x00040004
    .word 0x00F0, 4, 0x00050005
