# A loop nest whose inner loop goes one of two ways on its count's low bit
# (legs of a cycle that is no ring) and stores at a base that moves each
# pass, so its runs of legs stay tracked. Each way copies registers by each
# copy form (an OR, an ADDU of r0, a SUBU of r0, an ADDIU of 0) from sources
# of other kinds: a 16-bit value of both halves (its copy gains a scalar), a
# wide value of both halves, a half, a sum's scalar, a value that on odd
# laps holds a fraction's scalar, a register the loop only reads (its kind
# the store's), a copy of a copy, and a copy the next step reads. The outer
# loop runs 3000 laps; each lap stores the copies at 0x80110000 + 16 * pass
# (and 0x400, 0x800 past that), its sums at 0x80110900.
# Timer 2 interrupts land among the passes; the handler counts entries at
# 0x80000100, logs each EPC at 0x80000200 on and saves two of the registers
# at 0x80001000 and 0x80001400 on, as a system's handler saves those it finds.
    .set noreorder
    .include "psx.inc"
    .include "legs_tracked_join.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 3001

    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 0x00001234
    sw    $t0, 0xC00($s3)        # a 16-bit word of precise halves
    li    $t0, 0x00051234
    sw    $t0, 0xC08($s3)        # a wide one
    li    $t0, 0x8765
    sh    $t0, 0xC04($s3)
    li    $s6, 0x00400321        # read only in the loop
    li    $s2, 3000
outer:
    move  $v1, $s3
    li    $t5, 9
    andi  $t0, $s2, 1
    beq   $t0, $zero, 1f
    lui   $s4, 0x7000            # both halves
    li    $t0, 7
    srl   $s4, $t0, 1            # a fraction's scalar on odd laps
1:
inner:
    lw    $t2, 0xC00($s3)
    lw    $t1, 0xC08($s3)
    lhu   $t7, 0xC04($s3)
    andi  $t3, $t5, 1
    bne   $t3, $zero, odd
    addiu $t5, $t5, -1
    move  $v0, $t2               # 16-bit, both halves
    addu  $a3, $zero, $t1        # wide, both halves
    subu  $t6, $t7, $zero        # a half
    addu  $t8, $t7, $t2
    addiu $t4, $t8, 0            # a sum's scalar
    or    $t9, $s4, $zero        # a fraction's on odd laps
    move  $a1, $s6               # the store's kind
    move  $a2, $v0               # a copy of a copy
    b     join
    addiu $a0, $a2, 3            # read at once
odd:
    move  $v0, $t7
    addiu $a3, $t2, 0
    or    $t6, $zero, $t1
    subu  $t8, $s4, $zero
    addu  $t4, $s6, $zero
    move  $t9, $t2
    addu  $a1, $t7, $t7
    move  $a2, $a1
    sll   $a0, $a2, 2
    legs_tracked_join $t4
