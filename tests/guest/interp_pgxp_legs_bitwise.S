# A loop nest whose inner loop goes one of two ways on its count's low bit
# (legs of a cycle that is no ring) and stores at a base that moves each
# pass, so its runs of legs stay tracked. Each way runs two-register AND,
# OR, XOR and NOR steps taking each source from the registers or from the
# step before, into a register of their own or one of their sources, r0
# among the sources. Their sources are a word loaded with precise halves,
# a half, a value that on odd laps holds a fraction's scalar, an LUI's
# halves and a sum. The outer loop runs 3000 laps; each lap stores the
# registers at 0x80110000 + 16 * pass (and 0x400, 0x800 past that), its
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
    li    $t0, 0x00051234
    sw    $t0, 0xC00($s3)        # a word of precise halves
    li    $t0, 0x8765
    sh    $t0, 0xC04($s3)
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
    lhu   $t7, 0xC04($s3)
    andi  $t3, $t5, 1
    bne   $t3, $zero, odd
    addiu $t5, $t5, -1
    and   $v0, $t2, $t7          # both from the registers
    or    $a3, $v0, $s4          # rs from the step before
    xor   $t6, $t2, $a3          # rt from the step before
    nor   $t8, $t6, $t6          # both from the step before
    addu  $t4, $t2, $s4
    and   $t4, $t4, $t7          # into its rs, from the step before
    or    $t9, $s4, $t9          # into its rt
    xor   $a1, $zero, $t2        # rs r0
    nor   $a2, $t7, $zero        # rt r0
    and   $a2, $a1, $a2          # both from the registers, into its rt from the step before
    lui   $a0, 0x1234
    b     join
    or    $a0, $a0, $t5          # rs from the step before: an LUI's halves
odd:
    xor   $v0, $s4, $t7
    nor   $a3, $t2, $v0          # rt from the step before
    and   $t6, $a3, $s4          # rs from the step before
    or    $t8, $t6, $t6          # both from the step before
    xor   $t4, $t4, $t4          # both from the registers, into itself
    nor   $t9, $t7, $s4
    and   $a1, $t2, $zero        # rt r0
    or    $a2, $zero, $t7        # a copy
    xor   $a2, $a2, $t2          # into its rs, from the step before
    nor   $a0, $a2, $t9
    legs_tracked_join $a0
