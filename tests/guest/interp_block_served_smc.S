# A loop of four blocks, two of them 4 KB apart sharing three instruction-cache
# lines, each followed by a short block on the last of those lines past its
# end: every pass misses in the two long blocks, and each short one hits once
# the long block before it refilled that line (the other long block's refill
# evicted it). Once every 64 passes the first long block stores into the
# delay slot of the short block after it, between two increments in turn (on
# the other passes into a data word), so that block's code changes between
# transfers into it. Timer 2 interrupts land among the passes; the handler at
# 0x80000080 counts entries at 0x80000100 and logs each EPC in a ring at
# 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    li    $s2, 3000
    la    $s3, data
    la    $s5, slot              # the short block's delay slot
    li    $s6, 0x27180001        # addiu $t8, $t8, 1 (as assembled)
    addiu $a3, $s3, 8            # the data word the other passes store into
    xor   $s7, $a3, $s5          # (its address and the slot's apart by these bits)
    li    $s4, 7
    b     first
    nop
    .balign 64
first:
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    andi  $t4, $s2, 63
    sltiu $t4, $t4, 1            # 1 on one pass of 64
    subu  $t4, $zero, $t4
    and   $t4, $t4, $s7
    xor   $t4, $t4, $a3          # the slot there, else the data word
    srl   $t5, $s2, 5
    andi  $t5, $t5, 2            # 0 or 2 in turn
    addu  $t5, $t5, $s6          # addiu $t8, $t8, 1 or 3
    sw    $t5, 0($t4)
    bnez  $s4, 1f
    xor   $t7, $t7, $t1          # delay slot, the first word of the loop's fourth line
    break 7
1:  bnez  $s2, far               # the rest of that line
slot:
    addiu $t8, $t8, 1            # delay slot: rewritten in turn
    .org  first - _start + 0x1014
far:                             # to the end of the same lines as the loop's second to fourth
    lw    $t4, 4($s3)
    addu  $t5, $t5, $t0
    xor   $t2, $t2, $t5
    addiu $s2, $s2, -1
    sltu  $t1, $t7, $t5
    or    $t9, $t9, $t2
    beqz  $s2, done
    addu  $t9, $t9, $t8          # delay slot
    b     first                  # the rest of that line
    sw    $t9, 4($s3)            # delay slot
done:
    sw    $t9, 12($s3)
    sw    $t8, 16($s3)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0, 0
