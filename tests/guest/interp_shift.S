# Shift group.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    li    $t0, 0x80000001
    sll   $t1, $t0, 4
    sw    $t1, 0($s7)
    srl   $t1, $t0, 4
    sw    $t1, 4($s7)
    sra   $t1, $t0, 4
    sw    $t1, 8($s7)
    li    $t2, 33                # variable shifts use rs & 31
    sllv  $t1, $t0, $t2
    sw    $t1, 12($s7)
    srlv  $t1, $t0, $t2
    sw    $t1, 16($s7)
    srav  $t1, $t0, $t2
    sw    $t1, 20($s7)
    sra   $t1, $t0, 31
    sw    $t1, 24($s7)
    sll   $zero, $zero, 0
    jr    $ra
    nop
