# A loop larger than the instruction cache whose blocks end in a branch with
# a multiply unit step in its delay slot (DIVU after a test of its divisor,
# MULT of an operand whose size sets its latency, MTHI, DIV, MULTU, MTLO),
# most read back with MFLO or MFHI a block or two later while the unit may
# still be busy: every pass misses in most blocks. Timer 2 interrupts land
# among the passes; the handler at 0x80000080 counts entries at 0x80000100
# and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"

    .macro units_segment
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    andi  $t3, $t1, 3            # 0 to 3
    bnez  $t3, 1f
    divu  $zero, $t1, $t3        # delay slot: a divide by the divisor tested
    addiu $t5, $t5, 1
    xor   $t7, $t7, $t5
1:  mflo  $t4                    # waits out the divide
    xor   $t2, $t1, $t4
    sw    $t2, 0($s3)
    bgez  $t2, 2f
    addu  $t8, $t8, $t4
    addiu $t7, $t7, 3
    sll   $t5, $t5, 1
2:  andi  $t0, $t1, 0x1C
    srav  $t6, $t2, $t0          # small or large: the multiply's latency
    ori   $t3, $t3, 4            # 4 to 7
    bltz  $t1, 3f
    mult  $t6, $t1               # delay slot
    addiu $t7, $t7, 5
    srl   $t5, $t5, 1
3:  addu  $t9, $t9, $t7
    srl   $t0, $t9, 3
    bne   $t0, $zero, 4f
    mthi  $t9                    # delay slot: HI written while the multiply runs
    addiu $t9, $t9, 1
    xor   $t5, $t5, $t9
4:  mflo  $t4                    # waits out the multiply
    mfhi  $t0
    addu  $t1, $t1, $t4
    blez  $t8, 5f
    xor   $t8, $t8, $t0
    addiu $t8, $t8, 9
    or    $t7, $t7, $t8
5:  addu  $t9, $t9, $t1
    andi  $t0, $t9, 1
    bgtz  $t0, 6f
    div   $zero, $t9, $t3        # delay slot: a signed divide
    addiu $t6, $t6, 1
    xor   $t7, $t7, $t6
6:  or    $t6, $t6, $t9
    sll   $t0, $t6, 30
    bltz  $t0, 7f
    mtlo  $t6                    # delay slot: LO written while the divide runs
    addiu $t6, $t6, 2
    addu  $t7, $t7, $t6
7:  mfhi  $t4                    # waits out the divide
    addu  $t1, $t1, $t4
    bgez  $t1, 8f
    srlv  $t6, $t1, $t4
    addiu $t5, $t5, 7
    xor   $t7, $t7, $t5
8:  addu  $t5, $t5, $t1
    beq   $t6, $zero, 9f
    multu $t6, $t8               # delay slot
    addiu $t8, $t8, 1
    sll   $t7, $t7, 1
9:
    .endm

    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    li    $s2, 40
    la    $s3, data
pass:
    .rept 40
    units_segment
    .endr
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    nop
    sw    $t1, 4($s3)
    sw    $t5, 8($s3)
    sw    $t8, 12($s3)
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0
