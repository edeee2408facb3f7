# ALU group: results stored as words at 0x80100000 + 4*i; returns through ra.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    li    $t0, 0x7FFFFFFF
    li    $t1, 1
    add   $t2, $t0, $t1          # overflow: no exception
    sw    $t2, 0($s7)
    addu  $t2, $t0, $t1
    sw    $t2, 4($s7)
    li    $t3, 0x80000000
    sub   $t2, $t3, $t1          # overflow the other way
    sw    $t2, 8($s7)
    subu  $t2, $zero, $t1
    sw    $t2, 12($s7)
    li    $t4, 0xF0F0F0F0
    li    $t5, 0x0FF00FF0
    and   $t2, $t4, $t5
    sw    $t2, 16($s7)
    or    $t2, $t4, $t5
    sw    $t2, 20($s7)
    xor   $t2, $t4, $t5
    sw    $t2, 24($s7)
    nor   $t2, $t4, $t5
    sw    $t2, 28($s7)
    slt   $t2, $t3, $t1          # INT_MIN < 1 signed
    sw    $t2, 32($s7)
    sltu  $t2, $t3, $t1          # 0x80000000 < 1 unsigned: no
    sw    $t2, 36($s7)
    addi  $t2, $t0, 1            # overflow immediate: no exception
    sw    $t2, 40($s7)
    addiu $t2, $zero, -5
    sw    $t2, 44($s7)
    slti  $t2, $t2, -4
    sw    $t2, 48($s7)
    sltiu $t2, $t1, -1           # 1 < 0xFFFFFFFF unsigned
    sw    $t2, 52($s7)
    andi  $t2, $t4, 0xFFFF       # zero-extended immediate
    sw    $t2, 56($s7)
    ori   $t2, $zero, 0x8000
    sw    $t2, 60($s7)
    xori  $t2, $t4, 0xFFFF
    sw    $t2, 64($s7)
    lui   $t2, 0xBEEF
    sw    $t2, 68($s7)
    li    $t6, 0x1234
    .word 0x01CE7801             # SPECIAL function 0x01 (undefined): t7 untouched
    sw    $t7, 72($s7)
    addiu $zero, $zero, 5        # r0 stays 0
    sw    $zero, 76($s7)
    jr    $ra
    nop
