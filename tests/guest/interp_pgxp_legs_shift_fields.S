# A loop nest whose inner loop goes one of two ways on its count's low bit
# (legs of a cycle that is no ring) and stores at a base that moves each
# pass, so its runs of legs stay tracked. Each way runs constant shifts
# (by 16 and by other amounts) whose unused rs field names a register: one
# of other kinds than the shifted source, the register the step before
# wrote, the shift's own destination. Their sources are a word loaded with
# precise halves, a half, a value that on odd laps holds a fraction's
# scalar and an LUI's halves. The outer loop runs 3000 laps; each lap
# stores the registers at 0x80110000 + 16 * pass (and 0x400, 0x800 past
# that), its sums at 0x80110900. Timer 2 interrupts land among the passes;
# the handler counts entries at 0x80000100, logs each EPC at 0x80000200 on
# and saves two of the registers at 0x80001000 and 0x80001400 on.
    .set noreorder
    .include "psx.inc"
    .include "legs_tracked_join.inc"
# SLL (0), SRL (2) or SRA (3) of rt by sa into rd, its rs field rs.
    .macro shift_rs fn, rd, rt, sa, rs
    .word (\rs << 21) | (\rt << 16) | (\rd << 11) | (\sa << 6) | \fn
    .endm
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
    shift_rs 0, 2, 10, 16, 15    # sll v0, t2, 16 (rs t7)
    shift_rs 2, 7, 15, 16, 20    # srl a3, t7, 16 (rs s4)
    shift_rs 3, 14, 20, 16, 10   # sra t6, s4, 16 (rs t2)
    shift_rs 3, 24, 20, 1, 13    # sra t8, s4, 1 (rs t5)
    addu  $t4, $t2, $t7
    shift_rs 2, 12, 10, 3, 12    # srl t4, t2, 3 (rs t4, which the step before wrote)
    shift_rs 0, 25, 15, 4, 25    # sll t9, t7, 4 (rs t9, its own)
    shift_rs 3, 5, 10, 16, 5     # sra a1, t2, 16 (rs a1, its own)
    addu  $a2, $t7, $t2
    shift_rs 3, 6, 6, 2, 6       # sra a2, a2, 2 (rs a2, which the step before wrote)
    shift_rs 0, 4, 20, 16, 6     # sll a0, s4, 16 (rs a2)
    b     join
    addu  $a0, $a0, $t7
odd:
    shift_rs 2, 2, 20, 16, 10    # srl v0, s4, 16 (rs t2)
    shift_rs 0, 7, 20, 2, 15     # sll a3, s4, 2 (rs t7)
    shift_rs 3, 14, 15, 16, 20   # sra t6, t7, 16 (rs s4)
    shift_rs 0, 24, 10, 16, 24   # sll t8, t2, 16 (rs t8, its own)
    xor   $t4, $s4, $t2
    shift_rs 3, 12, 12, 4, 12    # sra t4, t4, 4 (rs t4, which the step before wrote)
    shift_rs 2, 25, 20, 1, 14    # srl t9, s4, 1 (rs t6)
    shift_rs 2, 5, 10, 16, 20    # srl a1, t2, 16 (rs s4)
    shift_rs 0, 6, 15, 3, 10     # sll a2, t7, 3 (rs t2)
    shift_rs 3, 4, 20, 16, 4     # sra a0, s4, 16 (rs a0, its own)
    legs_tracked_join $t8
