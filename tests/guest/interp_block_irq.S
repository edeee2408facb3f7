# Timer 2 interrupts landing in the middle of a loop of loads, stores, ALU
# work and branches. The handler at 0x80000080 counts entries at 0x80000100,
# logs each EPC in a ring at 0x80000200, acknowledges the timer and returns
# with JR + RFE. The loop's own results stay in registers and at `data`.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    li    $t0, 997               # timer 2: IRQ at target, reset, repeat
    sw    $t0, 0x1128($s0)
    li    $t0, 0x58
    sw    $t0, 0x1124($s0)
    sw    $zero, 0x1070($s0)
    li    $t0, 0x40
    sw    $t0, 0x1074($s0)
    li    $t0, 0x00000401
    mtc0  $t0, $12
    nop

    li    $s2, 3000
    la    $s3, data
loop:
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    xor   $t2, $t1, $s2
    sll   $t3, $t2, 3
    sw    $t3, 4($s3)
    lh    $t4, 6($s3)
    andi  $t5, $t4, 0x7F
    bgtz  $t5, skip
    sb    $t5, 8($s3)            # delay slot store
    addiu $t6, $t6, 1
skip:
    sltu  $t7, $t5, $t6
    addu  $t8, $t8, $t7
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    lw    $t9, 4($s3)            # delay slot load

    mtc0  $zero, $12
    nop
    sw    $zero, 0x1124($s0)
    sw    $zero, 0x1074($s0)
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, 0x100($k1)
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    mfc0  $k1, $14
    nop
    sw    $k1, 0x200($k0)
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

    .align 4
data:
    .word 0x12345677, 0, 0, 0
