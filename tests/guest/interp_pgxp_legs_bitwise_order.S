# The tracked-legs nest (legs_tracked_join) through two-register bitwise
# steps whose source of both halves changes from pass to pass: a step that
# keeps its rs's fields on every pass (not its rt's, of both halves), that
# register an LUI's on some passes and a shift's (no halves) on the others; a step that keeps an
# LUI's fields on some passes and loses its high field on the others; an
# LUI's register written again by a shift before the step that keeps its
# fields; an LUI's register as rs or rt kept whole, its low field lost, or
# its fields lost. The outer loop runs 3000 laps; each lap stores the
# registers at 0x80110000 + 16 * pass (and 0x400, 0x800 past that), its sums
# at 0x80110900. Timer 2 interrupts land among the passes; the handler
# counts entries at 0x80000100, logs each EPC at 0x80000200 on and saves
# two of the registers at 0x80001000 and 0x80001400 on.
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
    li    $t0, 0xFFFFFFFF
    sw    $t0, 0xC00($s3)
    li    $t0, 0x00FF00FE
    sw    $t0, 0xC04($s3)
    li    $s2, 3000
outer:
    move  $v1, $s3
    li    $t5, 9
    lui   $s4, 0x0123            # a high field of its own
    lui   $s7, 0x0123
    lui   $t0, 2
    lui   $t1, 0xFFFF
    ori   $t1, $t1, 0xFFFF       # all ones of both halves
inner:
    lw    $t2, 0xC00($s3)
    lw    $t7, 0xC04($s3)
    sra   $t2, $t2, 1            # all ones, no halves
    sra   $t7, $t7, 1            # 0x007F007F, no halves
    and   $v0, $s7, $t1          # s7 whole, not t1's fields: s7 of both halves after an LUI, none after a shift
    or    $a3, $s4, $t0          # s4's fields kept where t0's bit is inside its high one
    andi  $t3, $t5, 1
    bne   $t3, $zero, odd
    addiu $t5, $t5, -1
    lui   $a1, 0x0123
    sra   $a1, $t7, 1            # 0x003F803F of no halves over the LUI's
    and   $a2, $t2, $a1          # a1 whole: its fields kept, no halves
    lui   $t9, 0x0040
    and   $t4, $t2, $t9          # the LUI's whole, rt
    lui   $t8, 0x0011
    or    $t8, $t8, $t7          # the LUI's low field lost, rs
    lui   $t6, 0x0246
    sra   $s7, $t6, 1            # 0x01230000 of no halves
    lui   $t0, 4
    sra   $t0, $t0, 1            # 0x00020000: s4's high field kept
    move  $a0, $t5
    b     join
    xor   $t6, $t6, $t2
odd:
    lui   $s7, 0x0123            # both halves
    lui   $t0, 8
    sra   $t0, $t0, 1            # 0x00040000: s4's high field lost
    lui   $a1, 0x0055
    and   $a2, $a1, $t2          # the LUI's whole, rs
    xor   $t4, $t2, $a1          # the LUI's fields lost, rt
    nor   $t9, $a1, $t7          # the LUI's fields lost, rs
    lui   $t6, 0x07FF
    or    $t8, $t7, $t6          # the LUI's low field lost, rt
    move  $a0, $t5
    legs_tracked_join $a0
