# A loop that calls a routine on two lines, entered at its first word and
# at its third, around a short loop on itself 4 KB on whose words lie on
# the line before the routine's and its first, run a few passes on each
# call. After the loop the routine misses its first line, whose refill
# replaces the loop's valid words; after its entry at the third word (whose
# refill leaves the line's first two words invalid) it misses the same
# word, replacing no valid word. The loop runs again right after the first
# call, its line now the routine's. Timer 2 interrupts land among the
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

    timer2_irq_start 983

    li    $s2, 3000
    la    $s3, data
pass:
    lw    $t3, 0($s3)
    li    $t0, 6
    jal   first_loop
    addu  $t1, $t1, $s2          # delay slot
    jal   two
    xor   $t2, $t1, $t9          # delay slot
    sw    $v0, 4($s3)
    andi  $t0, $s2, 3
    jal   first_loop
    addiu $t0, $t0, 4            # delay slot
    jal   two_tail
    addu  $t3, $t3, $v0          # delay slot
    jal   two
    sll   $t4, $t3, 1            # delay slot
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

    # Clear of the loop's own lines, which hit.
    .balign 4096
    .space 0x800
# Two lines: four words on the first, two on the second; entered also
# at its third word.
two:
    addu  $t7, $t7, $t1
    xor   $t8, $t7, $t3
two_tail:
    sll   $t5, $t8, 2
    subu  $v0, $t5, $t7
    jr    $ra
    xor   $v0, $v0, $t8          # delay slot

# On the line before the routine's and its first: the loop's block ends
# on the first's first word.
    .org  two - 8 - _start + 0x1000
first_loop:
    addiu $t0, $t0, -1
    bne   $t0, $zero, first_loop
    addu  $t4, $t4, $t0          # delay slot
    xor   $t6, $t6, $t4
    jr    $ra
    addu  $t9, $t9, $t6          # delay slot
