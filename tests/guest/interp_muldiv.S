# Multiply and divide group, including the special division results.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    li    $t0, -3
    li    $t1, 7
    mult  $t0, $t1
    mfhi  $t2
    mflo  $t3
    sw    $t2, 0($s7)
    sw    $t3, 4($s7)
    multu $t0, $t1
    mfhi  $t2
    mflo  $t3
    sw    $t2, 8($s7)
    sw    $t3, 12($s7)
    li    $t0, 0x80000000
    li    $t1, -1
    div   $zero, $t0, $t1        # INT_MIN / -1
    mfhi  $t2
    mflo  $t3
    sw    $t2, 16($s7)
    sw    $t3, 20($s7)
    li    $t0, -7
    div   $zero, $t0, $zero      # negative / 0
    mfhi  $t2
    mflo  $t3
    sw    $t2, 24($s7)
    sw    $t3, 28($s7)
    li    $t0, 7
    div   $zero, $t0, $zero      # positive / 0
    mflo  $t3
    sw    $t3, 32($s7)
    li    $t0, 5
    divu  $zero, $t0, $zero      # unsigned / 0
    mfhi  $t2
    mflo  $t3
    sw    $t2, 36($s7)
    sw    $t3, 40($s7)
    li    $t0, -7
    li    $t1, 2
    div   $zero, $t0, $t1        # truncating: -3 rem -1
    mfhi  $t2
    mflo  $t3
    sw    $t2, 44($s7)
    sw    $t3, 48($s7)
    li    $t0, 0xFFFFFFF9
    divu  $zero, $t0, $t1
    mfhi  $t2
    mflo  $t3
    sw    $t2, 52($s7)
    sw    $t3, 56($s7)
    li    $t4, 0x1111
    mthi  $t4
    li    $t4, 0x2222
    mtlo  $t4
    mfhi  $t2
    mflo  $t3
    sw    $t2, 60($s7)
    sw    $t3, 64($s7)
    jr    $ra
    nop
