# A loop nest whose inner loop goes one of two ways on its count's low bit
# (legs of a cycle that is no ring) and stores at a base that moves each
# pass, so its runs of legs stay tracked. Each way writes registers through
# shifts, sums, an XOR and an ANDI whose results a later register step of the
# block writes again before anything reads them, from sources of other kinds
# (a word loaded with precise halves, a half, a value that on odd laps holds
# a fraction's scalar, an LUI's halves), beside a shift whose result the
# next step reads (from both halves on one way, into a register the other
# way leaves with none). The outer loop runs 3000 laps; each lap stores the
# registers at 0x80110000 + 16 * pass (and 0x400, 0x800 past that), its sums at 0x80110900.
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
    sll   $v0, $t2, 3            # nothing reads these: the next writes of their registers come first
    sra   $a3, $t7, 2
    addu  $t6, $t2, $s4
    subu  $t8, $s4, $t2
    srl   $t4, $t7, 1
    xor   $t9, $t2, $s4
    andi  $a1, $s4, 0xFF00
    srl   $v0, $t2, 5            # the writes again, reading none of them
    addu  $a3, $t2, $t7
    subu  $t6, $t7, $t2
    sll   $t8, $s4, 16
    or    $t4, $t2, $zero
    sra   $t9, $t7, 3
    xor   $a1, $t7, $s4
    sll   $a2, $t2, 4            # read by the SRA
    sra   $a2, $a2, 4
    addu  $a0, $t7, $t2          # both halves, read by the XOR
    b     join
    xor   $a0, $a0, $t2
odd:
    srl   $v0, $s4, 2
    sll   $a3, $t2, 1
    subu  $t6, $s4, $t7
    addu  $t8, $t7, $t7
    xor   $t4, $s4, $t2
    sra   $t9, $s4, 1
    andi  $a1, $t7, 0x00F0
    addu  $v0, $t7, $s4
    xor   $a3, $t2, $t2
    srl   $t6, $s4, 4
    subu  $t8, $t2, $t7
    sll   $t4, $t7, 2
    andi  $t9, $t2, 0x0FF0
    sra   $a1, $s4, 2
    sll   $a2, $s4, 8            # read by the SRL
    srl   $a2, $a2, 8
    slt   $a0, $t2, $t7          # no halves
    legs_tracked_join $t8
