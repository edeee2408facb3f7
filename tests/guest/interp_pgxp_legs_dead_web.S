# Timer 2 interrupts landing in runs of legs whose inner loop (as a
# generated program's search loop makes it) ORs, XORs and NORs registers no
# leg writes into two registers: one a copy overwrites later in the pass,
# the other ORed into itself and read only by an SLTU before the next pass's
# NOR writes it again. The first run's inner loop leaves into a leg whose
# first step loads that register; the second's, which turns the OR's root
# each pass (the ORed register's kind with it), into one that stores it a
# word a pass and sums from it. Each outer pass walks a pointer kept in a
# word and loads through it, as the generated program's does. Each row of
# starts (the roots' values, made by LUI and ORI so their kinds are their
# values' own, or a root loaded from a word) runs both; the registers land
# at 0x80110800 on, eight words a row, and the handler saves the ORed
# register and the SLTU's at each interrupt.
    .set noreorder
    .include "psx.inc"
    .include "legs_web.inc"
    .section .text.start, "ax"
    .globl _start

    .macro web_row t0v, t1v, t2v, a2v, at
    li    $t0, \t0v
    li    $t1, \t1v
    li    $t2, \t2v
    li    $a2, \a2v
    li    $t7, \at
    jal   rows
    nop
    .endm

_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 7001

    lui   $s3, 0x8011            # data on a page of its own
    move  $s4, $zero
    web_row 0x12340000, 0x0000FFFF, 0x00010001, 0x7FFF, 0
    web_row 0x00000000, 0xFFFF0000, 0x80000000, 0x09E9, 0
    web_row 0x00010000, 0x00008000, 0x00000100, 0x1234, 1
    web_row 0x00000000, 0xFFFFFFFF, 0x00000100, 0x0055, 0
    web_row 0x00000000, 0xFFFFFFFF, 0x00000000, 0x0055, 0
    move  $ra, $s5
    timer2_irq_stop

# One row: both runs, then the registers stored (t7 != 0: t0 loaded from a
# word). Each outer pass walks a pointer kept in a word and loads through it
# (as the generated program's outer legs do), so the passes stay tracked.
rows:
    move  $s6, $ra
    beq   $t7, $zero, 1f
    nop
    sw    $t0, 0x920($s3)
    lw    $t0, 0x920($s3)
1:
    li    $a3, 1
    li    $a1, 0
    addiu $v0, $s3, 0x1000
    sw    $v0, 0x908($s3)
    addiu $t4, $v0, 4 * 1500
outer1:
    lw    $v0, 0x908($s3)
    li    $v1, 7
    lw    $v0, 8($v0)
    sw    $zero, 0x904($s3)
    or    $a3, $a3, $v0
    web_inner inner1, andi, 0x9E9
    lw    $v0, 0x908($s3)        # the ORed register loaded over
    nop
    addiu $v0, $v0, 4
    bne   $v0, $t4, outer1
    sw    $v0, 0x908($s3)

    addiu $v0, $s3, 0x1000
    sw    $v0, 0x90C($s3)
    addiu $t4, $v0, 4 * 1500
outer2:
    lw    $t3, 0x90C($s3)
    li    $v1, 6
    lw    $t8, 8($t3)
    xori  $a2, $a2, 0x55         # the OR's root turned: the ORed register's kind too
    or    $a3, $a3, $t8
    web_inner inner2, xori, 0x41  # the root turned each pass: the live kind its last pass's
    sw    $v0, 0x1000($t3)       # the ORed register stored (a word a pass) and summed from
    addu  $t9, $v0, $a1
    sw    $t9, 0x914($s3)
    lw    $t3, 0x90C($s3)
    nop
    addiu $t3, $t3, 4
    bne   $t3, $t4, outer2
    sw    $t3, 0x90C($s3)

    web_row_stores
    addiu $s4, $s4, 1
    jr    $s6
    nop

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves the ORed register and the
# SLTU's (at 0x80001000 and 0x80001400 on, by interrupt).
    epc_ring_handler handler, $v0, $a3
