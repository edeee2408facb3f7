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
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    lui   $s3, 0x8011            # data on a page of its own, away from the code
    lui   $t1, 0x1234
    ori   $t1, $t1, 0x5678
    sw    $t1, 0xC00($s3)        # a word with a precise shadow (PGXP CPU mode)
    addiu $s4, $s3, 0x100        # the buffer
    li    $s6, 12

    timer2_irq_start 997

drive:
    andi  $t1, $s6, 1
    beq   $t1, $zero, 1f
    lw    $t7, 0xC00($s3)        # slot: precise halves
    li    $a0, 7
    li    $a1, 2
    div   $zero, $a0, $a1
    mflo  $t7                    # 3, its scalar 3.5 (PGXP CPU mode)
1:  andi  $t1, $s6, 2
    bne   $t1, $zero, 2f
    nop
    mfc0  $t1, $12               # a full step: the loop meets the kinds as a function's entry finds them
2:  la    $t2, data              # a pointer
    li    $t1, 32458
    li    $t5, 0xEA10
    li    $t0, 300
    jal   links
    nop
    addiu $s6, $s6, -1
    bne   $s6, $zero, drive
    nop
    sw    $s2, 0x900($s3)
    sw    $s5, 0x904($s3)
    move  $ra, $s7

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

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
