# Loads and stores through KSEG2 whose low bits fall in RAM: the bus reads 0
# there and drops the stores, also once the loop's block runs bare from the
# memo it recorded on its passes through KSEG0. The first 19001 passes go
# through KSEG0, the last 999 through KSEG2. Returns through ra with a0..a3
# the sums of the words, halves, bytes and signed halves read; the data
# words keep what the last KSEG0 pass stored.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    li    $s3, 0x80110000
    li    $t0, 0x12345678
    sw    $t0, 0($s3)
    sw    $zero, 4($s3)
    sw    $zero, 8($s3)
    sw    $zero, 12($s3)
    li    $s2, 20000
    move  $a0, $zero
    move  $a1, $zero
    move  $a2, $zero
    move  $a3, $zero
loop:
    sltiu $t1, $s2, 1000
    sll   $t1, $t1, 30
    addu  $t2, $s3, $t1          # 0x80110000, or 0xC0110000 on the last passes
    lw    $t3, 0($t2)
    lhu   $t4, 2($t2)
    lb    $t5, 1($t2)
    lh    $t6, 0($t2)
    sw    $s2, 4($t2)
    sh    $s2, 8($t2)
    sb    $s2, 12($t2)
    addu  $a0, $a0, $t3
    addu  $a1, $a1, $t4
    addu  $a2, $a2, $t5
    addu  $a3, $a3, $t6
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    nop
    jr    $ra
    nop
