# Loads and stores of every width, signed and unsigned, and the unaligned
# word instructions on the bytes 11 22 33 44 55 66 77 88.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    lui   $s6, 0x8011            # scratch data at 0x80110000
    li    $t0, 0x44332211
    sw    $t0, 0($s6)
    li    $t0, 0x88776655
    sw    $t0, 4($s6)
    lb    $t1, 3($s6)            # 0x44
    sw    $t1, 0($s7)
    lb    $t1, 7($s6)            # 0x88 sign-extended
    sw    $t1, 4($s7)
    lbu   $t1, 7($s6)
    sw    $t1, 8($s7)
    lh    $t1, 6($s6)            # 0x8877 sign-extended
    sw    $t1, 12($s7)
    lhu   $t1, 6($s6)
    sw    $t1, 16($s7)
    lw    $t1, 4($s6)
    sw    $t1, 20($s7)
    li    $t2, 0xAABBCCDD
    lwr   $t2, 1($s6)            # 0xAA443322
    sw    $t2, 24($s7)
    lwl   $t2, 4($s6)            # 0x55443322
    sw    $t2, 28($s7)
    li    $t2, 0xAABBCCDD
    lwl   $t2, 4($s6)            # 0x55BBCCDD
    sw    $t2, 32($s7)
    lwr   $t2, 1($s6)            # 0x55443322
    sw    $t2, 36($s7)
    li    $t2, 0
    lwl   $t2, 3($s6)            # 0x44332211
    sw    $t2, 40($s7)
    li    $t2, -1
    lwr   $t2, 3($s6)            # 0xFFFFFF44
    sw    $t2, 44($s7)
    li    $t3, 0xDDCCBBAA
    swr   $t3, 2($s6)            # 11 22 AA BB
    swl   $t3, 5($s6)            # CC DD 77 88
    lw    $t1, 0($s6)
    sw    $t1, 48($s7)
    lw    $t1, 4($s6)
    sw    $t1, 52($s7)
    li    $t4, 0x12345678
    sb    $t4, 8($s6)
    sb    $t4, 9($s6)
    sh    $t4, 10($s6)
    lw    $t1, 8($s6)            # 0x56787878
    sw    $t1, 56($s7)
    lw    $t1, 8($s6)
    addiu $t1, $t1, 1            # game RAM: the load takes effect at once
    sw    $t1, 60($s7)
    jr    $ra
    nop
