# Two blocks linked into a loop as gcc leaves a divide by a variable (the
# divide in the slot of the branch over a BREAK), which no cycle's legs
# hold: its passes run as runs of linked memos. Each pass stores, at an
# address that moves through a buffer at 0x80110100, registers set before
# the loop (a pointer, a 16-bit constant, and a value that on odd laps
# carries a fraction's scalar and on even ones was loaded from a word with
# precise halves), divides and multiplies flags, constants and counters the
# loop makes (an unsigned product past 2^31, a negative value times 0) and
# one set before it, and stores a product. A driver calls the loop again
# lap after lap, every other lap after a full step, so that the loop meets
# its registers with no kind of theirs known yet. Timer 2 interrupts land
# among the passes; the handler at 0x80000080 counts entries at 0x80000100
# and logs each EPC in a ring at 0x80000200. The sums end at 0x80110900.
    .set noreorder
    .include "psx.inc"
    .macro links_lap_regs
    la    $t2, data              # a pointer
    li    $t1, 32458
    li    $t5, 0xEA10
    .endm
    .include "links_drive.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    links_drive

links:
    andi  $t3, $t0, 0x1F
    sll   $t3, $t3, 4
    addu  $a2, $s4, $t3          # the address moves each pass
    sw    $t2, 0($a2)            # the pointer set before the loop
    sw    $t7, 4($a2)            # the lap's value
    ori   $t4, $t0, 1
    addiu $t4, $t4, 1
    andi  $t4, $t4, 0xFFFF
    sltu  $t4, $t4, $t5
    xori  $t4, $t4, 1            # a flag, 0 here
    andi  $t8, $t1, 0xFF
    bne   $t8, $zero, 3f
    divu  $zero, $t4, $t8        # slot
    break 7
3:  sw    $t1, 12($a2)           # the 16-bit constant set before the loop
    mfhi  $t6
    ori   $t9, $zero, 0xFFFF
    multu $t9, $t9               # LO past 2^31
    mflo  $v1
    sw    $v1, 8($a2)
    subu  $v0, $zero, $t3
    mult  $v0, $t4               # a negative value (or 0) times 0
    mflo  $v0
    addu  $s5, $s5, $v0
    div   $zero, $t7, $t8        # a source set before the loop
    mflo  $v1
    addu  $s2, $s2, $v1
    addu  $s2, $s2, $t6
    addiu $t0, $t0, -1
    bne   $t0, $zero, links
    nop
    jr    $ra
    nop

    .align 4
data:
    .word 0x12345677, 0, 0, 0
