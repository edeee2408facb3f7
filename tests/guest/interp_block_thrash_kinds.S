# A loop larger than the instruction cache whose blocks end in every kind of
# transfer the lean steps take (BLTZ, BGTZ, BLEZ, BGEZ, BNE, J, JALR through
# a table, JR), their delay slots loads, stores and register steps, each way
# taken as the data goes: every pass misses in most blocks. A load in each
# segment's first block reads the scratchpad on one pass in eight and RAM on
# the others (s6), so a bare run on a recording stops inside that block.
# Timer 2 interrupts land among the passes; the handler at 0x80000080 counts
# entries at 0x80000100 and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"

    .macro kinds_segment
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    lw    $a0, 0($s6)            # RAM or the scratchpad, by pass
    xor   $t2, $t1, $s2
    addu  $t2, $t2, $a0
    andi  $t3, $t2, 3
    addiu $t3, $t3, -1           # -1 to 2
    bltz  $t3, 1f
    lw    $t4, 8($s3)            # delay slot: a RAM load
    addiu $t5, $t5, 3
1:  bgtz  $t3, 2f
    sw    $t5, 12($s3)           # delay slot: a store
    xor   $t6, $t6, $t4
2:  blez  $t3, 3f
    sll   $t7, $t3, 2            # delay slot
    addu  $t8, $t8, $t7
3:  bgez  $t2, 4f
    srl   $t9, $t2, 1            # delay slot
    addiu $t9, $t9, 5
4:  lui   $t0, %hi(kinds_table)
    addiu $t0, $t0, %lo(kinds_table)
    andi  $v1, $t1, 4
    addu  $t0, $t0, $v1
    lw    $t0, 0($t0)
    nop
    jalr  $t0
    addu  $t1, $t1, $t9          # delay slot
    sw    $v0, 4($s3)
    j     5f
    lh    $t4, 6($s3)            # delay slot: a RAM halfword
5:  bne   $t3, $zero, 6f
    or    $t6, $t6, $t4          # delay slot
    addiu $t6, $t6, 1
6:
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

    li    $t0, 0x0BADF00D
    lui   $t1, 0x1F80
    sw    $t0, 0($t1)
    li    $s2, 40
    li    $s7, 8
    la    $s3, data
pass:
    # s6: the scratchpad on every eighth pass (s7 counts them down), else RAM.
    addiu $s7, $s7, -1
    bgtz  $s7, 7f
    move  $s6, $s3               # delay slot
    li    $s7, 8
    lui   $s6, 0x1F80
7:
    .rept 48
    kinds_segment
    .endr
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    nop
    move  $ra, $s5

    timer2_irq_stop

kinds_leaf_a:
    addu  $v0, $t1, $t6
    jr    $ra
    xor   $v0, $v0, $t8          # delay slot
kinds_leaf_b:
    subu  $v0, $t6, $t1
    jr    $ra
    or    $v0, $v0, $t9          # delay slot

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
kinds_table:
    .word kinds_leaf_a, kinds_leaf_b
data:
    .word 0x12345677, 0, 0, 0
