# Two blocks linked into a loop as gcc leaves a divide by a variable (the
# divide in the slot of the branch over a BREAK), which no cycle's legs
# hold: its passes run as runs of linked memos. Each pass loads a half and
# an unsigned half from a table by the pass's count (values whose low
# halves carry or borrow in some sums and not in others, and 0xFFFF, whose
# shift by 15 is a scalar near 2^31 that doubled leaves 32 bits), and makes
# sums of them in turn: of a scalar and a half (a multiply by a constant's
# steps), of a pointer and an index, of a scalar past 32 bits, and of the
# lap's value (on odd laps a fraction's scalar, on even ones a word with
# precise halves) and a scalar. It stores each at an address that moves
# through a buffer at 0x80110100. A driver calls the loop again lap after
# lap, every other lap after a full step; its last pass leaves the sum past
# 32 bits in $t4. Timer 2 interrupts land among the
# passes; the handler at 0x80000080 counts entries at 0x80000100 and logs
# each EPC in a ring at 0x80000200. The sums end at 0x80110900.
    .set noreorder
    .include "psx.inc"
    .macro links_lap_regs
    la    $t2, table
    li    $t1, 32458
    .endm
    .include "links_drive.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    links_drive

links:
    andi  $t3, $t0, 0x0E
    addu  $a3, $t2, $t3          # a pointer and an index
    lh    $t5, 0($a3)            # a half
    lhu   $t6, 16($a3)           # an unsigned half
    sll   $v0, $t5, 3
    subu  $v0, $v0, $t5          # x * 7
    sll   $v0, $v0, 2
    addu  $v0, $v0, $t5          # x * 29
    subu  $v1, $t5, $v0          # x - x * 29
    andi  $t3, $t0, 0x1F
    sll   $t3, $t3, 4
    addu  $a2, $s4, $t3          # the address moves each pass
    sw    $v0, 0($a2)
    sw    $v1, 4($a2)
    sll   $t4, $t6, 15           # a scalar, near 2^31 from 0xFFFF
    addu  $t4, $t4, $t4          # past 32 bits from 0x8000 on
    andi  $t8, $t1, 0xFF
    bne   $t8, $zero, 3f
    divu  $zero, $t3, $t8        # slot
    break 7
3:  sw    $t4, 8($a2)
    addu  $t9, $t7, $v0          # the lap's value and a scalar
    subu  $t9, $t9, $t6
    sw    $t9, 12($a2)
    mflo  $t9
    addu  $s5, $s5, $t9
    addu  $s2, $s2, $v1
    addu  $s2, $s2, $t4
    addiu $t0, $t0, -1
    bne   $t0, $zero, links
    nop
    jr    $ra
    nop

    .align 4
table:
    .half 0x7001, 0x0FFF, -3, 0x1234, -0x7FFF, 0x00FF, 0x2AAA, -1
    .half 0xFFFF, 0x0001, 0x8000, 0x7FFF, 0x0100, 0xFFFF, 0x4000, 0x0003
