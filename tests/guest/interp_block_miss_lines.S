# A loop that calls routines in pairs whose words lie 4 KB apart, so that
# each call misses in every line its routine's blocks cover: a block on one
# line, one straddling a line boundary (two lines, begun mid-line), one over
# several lines, and two routines whose lines each hold the end of one block
# and the start of the next (one block a taken branch skips, both ways taken
# in turn with the data; one routine entered with a load in flight on one of
# its calls and none on the other). Timer 2 interrupts land among the passes; the
# handler at 0x80000080 counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    li    $s2, 3000
    la    $s3, data
pass:
    lw    $t0, 0($s3)
    jal   one_a
    addu  $t1, $t1, $s2          # delay slot
    jal   one_b
    xor   $t2, $t1, $t0          # delay slot
    jal   two_a
    addu  $t3, $t3, $v0          # delay slot
    jal   two_b
    sll   $t4, $t3, 1            # delay slot
    jal   many_a
    sw    $t4, 4($s3)            # delay slot
    jal   many_b
    addu  $t1, $t1, $v0          # delay slot
    jal   shared_a
    srl   $t6, $t1, 3            # delay slot
    jal   shared_b
    xor   $t3, $t3, $t6          # delay slot
    # Entered again with a load in flight (its credits another entry state).
    jal   many_a
    lw    $t1, 4($s3)            # delay slot
    jal   many_b
    xor   $t3, $t3, $t6          # delay slot
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    xor   $t1, $t1, $v0          # delay slot
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0

    # Clear of the loop's own lines, which hit.
    .balign 4096
    .space 0x800
# One line: the routine's three words from its line's first.
one_a:
    addu  $v0, $t1, $t2
    jr    $ra
    xor   $v0, $v0, $t0          # delay slot

    .balign 16
# Two lines: four words from a line's third word on.
    .word 0, 0
two_a:
    lw    $t5, 4($s3)
    addu  $v0, $t5, $t3
    jr    $ra
    sra   $v0, $v0, 1            # delay slot

    .balign 16
# Several lines: thirteen words from a line's second word on.
    .word 0
many_a:
    addu  $t7, $t7, $t1
    xor   $t8, $t7, $t3
    sltu  $t9, $t8, $t4
    addu  $v0, $t8, $t9
    sll   $t5, $t8, 2
    subu  $t5, $t5, $t7
    or    $t8, $t8, $t5
    nor   $t9, $t8, $t1
    srl   $t9, $t9, 3
    addu  $v0, $v0, $t9
    addiu $t7, $t7, 5
    jr    $ra
    xor   $v0, $v0, $t8          # delay slot

    .balign 16
# Shared lines: a branch's block ends on the line the block it falls into
# begins on, and that block crosses the line the branch's target begins on.
shared_a:
    andi  $t5, $t1, 4
    beq   $t5, $zero, 1f
    addu  $v0, $t1, $t3          # delay slot
    addiu $t7, $t7, 1            # the fall-through's block: the line's last word on
    xor   $v0, $v0, $t7
    sll   $t8, $v0, 1
    addu  $v0, $v0, $t8
1:  subu  $v0, $v0, $t7          # the target's block: the next line's last word on
    jr    $ra
    or    $v0, $v0, $t5          # delay slot

    .org  one_a - _start + 0x1000
one_b:
    subu  $v0, $t2, $t1
    jr    $ra
    or    $v0, $v0, $t0          # delay slot

    .balign 16
    .word 0, 0
two_b:
    lh    $t5, 6($s3)
    xor   $v0, $t5, $t4
    jr    $ra
    srl   $v0, $v0, 2            # delay slot

    .balign 16
    .word 0
many_b:
    subu  $t7, $t7, $t2
    or    $t8, $t7, $t4
    addu  $t9, $t8, $t1
    xor   $v0, $t9, $t8
    srl   $t5, $t9, 1
    addu  $t5, $t5, $t7
    and   $t8, $t8, $t5
    addu  $t9, $t9, $t8
    sll   $t9, $t9, 1
    subu  $v0, $v0, $t9
    addiu $t7, $t7, 3
    jr    $ra
    addu  $v0, $v0, $t5          # delay slot

    .balign 16
shared_b:
    andi  $t5, $t2, 8
    bne   $t5, $zero, 1f
    xor   $v0, $t2, $t4          # delay slot
    addiu $t7, $t7, 2
    addu  $v0, $v0, $t7
    srl   $t8, $v0, 2
    xor   $v0, $v0, $t8
1:  addu  $v0, $v0, $t7
    jr    $ra
    and   $v0, $v0, $t1          # delay slot
