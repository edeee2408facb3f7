# A loop that calls routines in pairs whose words lie 4 KB apart, so that
# their lines evict each other, in turns: four orders of calls (a table of
# them, taken through JALR), each kept for eight passes before the next,
# so a routine's lines hold, at its call, what its pair, itself or the
# routine before it left there, the same for eight passes and then not.
# The routines cover one line, five lines begun mid-line, eight lines (more
# than a block keeps the tags of) and two blocks sharing a line, a branch in
# one taken either way with the data. Timer 2 interrupts land among the
# passes; the handler at 0x80000080 counts entries at 0x80000100 and logs
# each EPC in a ring at 0x80000200.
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

    timer2_irq_start 991

    li    $s2, 3000
    la    $s3, data
    la    $s4, turns
pass:
    srl   $t0, $s2, 1
    andi  $t0, $t0, 12
    addu  $t0, $t0, $s4
    lw    $t0, 0($t0)
    lw    $t9, 0($s3)
    jalr  $t0
    addu  $t1, $t1, $s2          # delay slot
    sw    $v0, 8($s3)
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
turns:
    .word turn0, turn1, turn2, turn3

# The orders of calls (ra kept in s6).
turn0:
    move  $s6, $ra
    jal   one_a
    xor   $t2, $t1, $t9          # delay slot
    jal   five_a
    addu  $t3, $t3, $v0          # delay slot
    jal   one_b
    sll   $t4, $t3, 1            # delay slot
    jal   five_b
    sw    $t4, 4($s3)            # delay slot
    jal   eight_a
    addu  $t1, $t1, $v0          # delay slot
    jal   shared_a
    srl   $t6, $t1, 3            # delay slot
    jr    $s6
    xor   $v0, $v0, $t6          # delay slot
turn1:
    move  $s6, $ra
    jal   one_a
    xor   $t2, $t1, $t9          # delay slot
    jal   one_b
    addu  $t3, $t3, $v0          # delay slot
    jal   five_a
    sll   $t4, $t3, 1            # delay slot
    jal   eight_b
    sw    $t4, 4($s3)            # delay slot
    jal   five_b
    addu  $t1, $t1, $v0          # delay slot
    jal   shared_b
    srl   $t6, $t1, 3            # delay slot
    jr    $s6
    xor   $v0, $v0, $t6          # delay slot
turn2:
    move  $s6, $ra
    jal   five_b
    xor   $t2, $t1, $t9          # delay slot
    jal   one_a
    addu  $t3, $t3, $v0          # delay slot
    jal   eight_a
    sll   $t4, $t3, 1            # delay slot
    jal   eight_b
    sw    $t4, 4($s3)            # delay slot
    jal   shared_a
    addu  $t1, $t1, $v0          # delay slot
    jal   one_b
    srl   $t6, $t1, 3            # delay slot
    jr    $s6
    xor   $v0, $v0, $t6          # delay slot
turn3:
    move  $s6, $ra
    jal   shared_b
    xor   $t2, $t1, $t9          # delay slot
    jal   five_a
    addu  $t3, $t3, $v0          # delay slot
    jal   five_a
    sll   $t4, $t3, 1            # delay slot
    jal   one_b
    sw    $t4, 4($s3)            # delay slot
    jal   shared_a
    addu  $t1, $t1, $v0          # delay slot
    jal   eight_a
    srl   $t6, $t1, 3            # delay slot
    jr    $s6
    xor   $v0, $v0, $t6          # delay slot

    # Clear of the loop's own lines, which hit.
    .balign 4096
    .space 0x800
# One line: three words from its line's first.
one_a:
    addu  $v0, $t1, $t2
    jr    $ra
    xor   $v0, $v0, $t9          # delay slot

    .balign 16
# Five lines: eighteen words from a line's third word on.
    .word 0, 0
five_a:
    addu  $t7, $t7, $t1
    xor   $t8, $t7, $t3
    sltu  $t5, $t8, $t4
    addu  $v0, $t8, $t5
    sll   $t5, $t8, 2
    subu  $t5, $t5, $t7
    or    $t8, $t8, $t5
    nor   $t5, $t8, $t1
    srl   $t5, $t5, 3
    addu  $v0, $v0, $t5
    xor   $t8, $t8, $t2
    addiu $t7, $t7, 5
    addu  $v0, $v0, $t8
    sra   $t5, $v0, 2
    subu  $v0, $v0, $t5
    addiu $v0, $v0, 9
    jr    $ra
    xor   $v0, $v0, $t8          # delay slot

    .balign 16
# Eight lines: thirty words from a line's second word on.
    .word 0
eight_a:
    addu  $t7, $t7, $t3
    xor   $t8, $t7, $t1
    addu  $v0, $t8, $t4
    sll   $t5, $t8, 3
    subu  $t5, $t5, $t7
    or    $t8, $t8, $t5
    srl   $t5, $t8, 1
    addu  $v0, $v0, $t5
    xor   $t8, $t8, $t2
    addiu $t7, $t7, 1
    sltu  $t5, $v0, $t8
    addu  $v0, $v0, $t5
    nor   $t5, $v0, $t7
    sra   $t5, $t5, 4
    addu  $t8, $t8, $t5
    subu  $v0, $v0, $t8
    sll   $t5, $v0, 1
    xor   $v0, $v0, $t5
    addiu $t8, $t8, 3
    or    $v0, $v0, $t8
    srl   $t5, $v0, 5
    addu  $v0, $v0, $t5
    subu  $t7, $t7, $t5
    xor   $v0, $v0, $t7
    addu  $t5, $t8, $t7
    and   $t5, $t5, $v0
    addu  $v0, $v0, $t5
    addiu $v0, $v0, 11
    jr    $ra
    xor   $v0, $v0, $t1          # delay slot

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
    or    $v0, $v0, $t9          # delay slot

    .balign 16
    .word 0, 0
five_b:
    subu  $t7, $t7, $t2
    or    $t8, $t7, $t4
    addu  $t5, $t8, $t1
    xor   $v0, $t5, $t8
    srl   $t5, $t5, 1
    addu  $t5, $t5, $t7
    and   $t8, $t8, $t5
    addu  $t5, $t5, $t8
    sll   $t5, $t5, 1
    subu  $v0, $v0, $t5
    xor   $t8, $t8, $t3
    addiu $t7, $t7, 3
    addu  $v0, $v0, $t8
    srl   $t5, $v0, 3
    xor   $v0, $v0, $t5
    addiu $v0, $v0, 7
    jr    $ra
    addu  $v0, $v0, $t5          # delay slot

    .balign 16
    .word 0
eight_b:
    subu  $t7, $t7, $t4
    or    $t8, $t7, $t2
    xor   $v0, $t8, $t1
    srl   $t5, $t8, 2
    addu  $t5, $t5, $t7
    and   $t8, $t8, $t5
    sll   $t5, $t8, 1
    subu  $v0, $v0, $t5
    addiu $t7, $t7, 2
    xor   $t8, $t8, $t3
    sltu  $t5, $t8, $v0
    addu  $v0, $v0, $t5
    or    $t5, $v0, $t7
    sra   $t5, $t5, 3
    subu  $t8, $t8, $t5
    addu  $v0, $v0, $t8
    srl   $t5, $v0, 1
    xor   $v0, $v0, $t5
    addiu $t8, $t8, 5
    and   $v0, $v0, $t8
    sll   $t5, $v0, 2
    subu  $v0, $v0, $t5
    addu  $t7, $t7, $t5
    or    $v0, $v0, $t7
    xor   $t5, $t8, $t7
    nor   $t5, $t5, $v0
    addu  $v0, $v0, $t5
    addiu $v0, $v0, 13
    jr    $ra
    subu  $v0, $v0, $t2          # delay slot

    .balign 16
shared_b:
    andi  $t5, $t2, 8
    bne   $t5, $zero, 1f
    xor   $v0, $t2, $t4          # delay slot
    addiu $t7, $t7, 2
    subu  $v0, $v0, $t7
    srl   $t8, $v0, 2
    xor   $v0, $v0, $t8
1:  addu  $v0, $v0, $t7
    jr    $ra
    and   $v0, $v0, $t4          # delay slot
