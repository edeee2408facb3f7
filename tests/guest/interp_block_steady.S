# Self-loops that come back to their top in the state they began in, long
# enough to cross the interpreter's periodic polls, with timer 2 interrupts
# landing among their passes. The handler at 0x80000080 counts entries at
# 0x80000100 and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    li    $t0, 0x2345            # timer 2: IRQ at target, reset, repeat
    sw    $t0, 0x1128($s0)
    li    $t0, 0x58
    sw    $t0, 0x1124($s0)
    sw    $zero, 0x1070($s0)
    li    $t0, 0x40
    sw    $t0, 0x1074($s0)
    li    $t0, 0x00000401
    mtc0  $t0, $12
    nop

    li    $s2, 40000
    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t0, 0x12345677
    sw    $t0, 0($s3)
mixed:                           # a load, register steps and a store
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    xor   $t2, $t1, $s2
    sll   $t3, $t2, 3
    sw    $t3, 4($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, mixed
    sltiu $t4, $t3, 100          # delay slot

    li    $s2, 30000
slot_load:                       # a load in the delay slot, pending at the top
    addu  $t5, $t5, $t9
    sw    $t5, 8($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, slot_load
    lw    $t9, 8($s3)            # delay slot load

    li    $s2, 50000
wait:                            # a flag read and a countdown
    lw    $t6, 12($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, wait
    nop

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
