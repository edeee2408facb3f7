# A ring of two legs as csmith's 64-bit sums make them, for each row of a
# table of starts: the sign of a count taken by SRA 31, a compare, sums and
# masks of the row's word, a branch skipping the second leg where the sign
# is set. The lap's last step leaves the shifted register 0 for the next
# lap: in the first ring by a move of r0 (the empty shadow, so that its
# shift of 0 leaves the empty shadow as any other value would), in the
# second by an AND with r0 (both halves precise at 0, so that its shift of
# 0 makes a scalar). Timer 2 interrupts land among the laps; the handler
# gives $t4 (the row's word) the same value with precise halves on odd
# entries and of no shadow on even ones, then logs each EPC as
# interp_block_irq's does. Then the first ring's legs as one loop on
# itself. Each row's registers are stored after its loop at 0x80110100 on.
    .set noreorder
    .include "psx.inc"
# Each row's ring (self 1: the same legs as one loop on itself, the sign
# then never skips the second); the lap's last step leaves $a0 0 by a move
# of r0, or with last "and" by an AND with r0.
    .macro shift0_rows n, self, last=move
    la    $s6, rows
    li    $s7, 4
row\n:
    lw    $t4, 0($s6)            # the row's word
    lw    $a0, 4($s6)            # the first lap's count
    lw    $t1, 8($s6)
    li    $s2, 1200
    negu  $t6, $t1
    move  $a3, $zero
top\n:
    li    $t3, 1
    slti  $v1, $a0, 10
    xori  $v1, $v1, 1
    sra   $a1, $a0, 31           # of 0 on every lap but a row's first
    or    $v1, $v1, $t4
    subu  $a2, $v1, $a0
    and   $a0, $a1, $t7
    subu  $a0, $a0, $a1
    sltu  $t0, $v1, $a2
    subu  $a0, $a0, $t0
    xor   $a0, $a0, $a1
    and   $a0, $a0, $a1
    .if \self
    negu  $a1, $a1
    subu  $a3, $a1, $t0
    or    $v1, $t6, $a2
    .else
    bltz  $a0, skip\n
    negu  $a1, $a1
    move  $v1, $a2
    subu  $a3, $a1, $t0
skip\n:
    or    $v1, $t6, $v1
    .endif
    addiu $s2, $s2, -1
    bne   $s2, $zero, top\n
    .ifc \last,and
    and   $a0, $a0, $zero
    .else
    move  $a0, $zero
    .endif
    sw    $v1, 0($s4)
    sw    $a1, 4($s4)
    sw    $a3, 8($s4)
    addiu $s4, $s4, 12
    addiu $s7, $s7, -1
    bne   $s7, $zero, row\n
    addiu $s6, $s6, 12
    .endm

    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    lui   $s3, 0x8011
    addiu $s4, $s3, 0x100        # the rows' results
    lui   $t7, 0x8000

    timer2_irq_start 997

    shift0_rows 1, 0
    shift0_rows 2, 0, and
    shift0_rows 3, 1

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 1
    bne   $k0, $zero, precise
    lui   $t4, 0x6093
    la    $k0, plain
    b     logs
    lw    $t4, 0($k0)
precise:
    ori   $t4, $t4, 0x11A0
    epc_ring_handler logs

    .balign 4
rows:                            # the word, the first lap's count, the negated term
    .word 0x609311A0, 40, 7
    .word 0, -5, 0
    .word 0x7FFF, 0x80000000, 1
    .word 0xFFFF0000, 3, -1
plain:
    .word 0x609311A0
