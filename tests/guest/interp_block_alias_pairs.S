# A loop of four blocks, two of them 4 KB apart sharing two instruction-cache
# lines, each followed by a short block on the last of those lines: every
# pass misses in the two long blocks, and each short one hits once the long
# block before it refilled its line (the other long block's refill evicted
# it). Each long block ends in a branch with a divide or a multiply in its
# delay slot, read back by the short block after it while the unit may still
# be busy. Timer 2 interrupts land among the passes; the
# handler at 0x80000080 counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200.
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
    li    $s4, 7
    b     first
    nop
    .balign 64
first:
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    xor   $t2, $t1, $t3            # the product the pass before read back
    sll   $t3, $t2, 3
    srl   $t4, $t2, 5
    addu  $t5, $t5, $t4
    or    $t6, $t3, $t5
    andi  $t6, $t6, 0x7FFF
    addiu $t6, $t6, 1            # never 0
    xor   $t7, $t7, $t6
    sw    $t7, 4($s3)
    bnez  $s4, 1f
    divu  $zero, $t7, $t6        # delay slot, on the loop's fourth line
    break 7
1:  bnez  $s2, far               # the rest of that line
    mfhi  $t0                    # delay slot: the remainder, the divide maybe still busy
    .org  first - _start + 0x1014
far:                             # to the end of the same lines as the loop's second to fourth
    lw    $t4, 4($s3)
    addu  $t5, $t5, $t0
    xor   $t2, $t2, $t5
    addiu $s2, $s2, -1
    sltu  $t1, $t7, $t5
    or    $t9, $t9, $t2
    beqz  $s2, done
    mult  $t5, $t4               # delay slot
    b     first                  # the rest of that line
    mflo  $t3                    # delay slot: waits out the multiply
done:
    sw    $t9, 12($s3)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0
