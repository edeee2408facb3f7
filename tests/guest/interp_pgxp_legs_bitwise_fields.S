# The tracked-legs nest (legs_tracked_join) through two-register AND, OR,
# XOR and NOR steps one of whose sources is an LUI's (both halves): a
# result that keeps both of its 11-bit fields, its low field alone, its
# high field alone, or neither, that source as rs or rt, the other source a
# wide value of no halves. The outer loop runs 3000 laps; each lap stores
# the registers at 0x80110000 + 16 * pass (and 0x400, 0x800 past that), its
# sums at 0x80110900. Timer 2 interrupts land among the passes; the handler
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
    li    $t0, 0xFE01FE00
    sw    $t0, 0xC00($s3)
    li    $t0, 0xF0001578
    sw    $t0, 0xC08($s3)
    li    $s2, 3000
outer:
    move  $v1, $s3
    li    $t5, 9
    lui   $s4, 0x0123            # a high field of its own
    lui   $s6, 0xF800            # no field
inner:
    lw    $t2, 0xC00($s3)
    lw    $t7, 0xC08($s3)
    sra   $t2, $t2, 1            # 0xFF00FF00, no halves
    sra   $t7, $t7, 1            # 0xF8000ABC, no halves
    addu  $t7, $t7, $t5          # its low field moves by pass
    andi  $t3, $t5, 1
    bne   $t3, $zero, odd
    addiu $t5, $t5, -1
    and   $v0, $t2, $s4          # the low field alone, rt
    or    $a3, $t7, $s4          # the high field alone, rt
    or    $t6, $s4, $t7          # the high field alone, rs
    and   $t8, $s4, $t2          # the low field alone, rs
    xor   $t4, $s6, $t2          # neither
    nor   $t9, $t2, $s6          # neither
    xor   $a1, $t7, $s6          # the high field alone; a zero high half
    and   $a2, $s6, $t7          # both, rs
    lui   $a0, 0x1234
    b     join
    or    $a0, $a0, $t5
odd:
    or    $v0, $s4, $t2          # neither
    and   $a3, $t7, $s6          # both, rt
    xor   $t6, $s6, $t2          # neither
    nor   $t8, $s6, $t2          # neither
    and   $t4, $s6, $t2          # both, rs
    or    $t9, $t2, $s4          # neither
    xor   $a1, $s4, $t7          # the high field alone, rs
    and   $a2, $t2, $s4          # the low field alone, rt
    nor   $a0, $a2, $t9
    legs_tracked_join $a0
