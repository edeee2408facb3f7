# Calls A 18h (strncmp) for each case of a table the test writes at
# 0x80100000: the case count, then s1, s2 and n per case. Results go to
# 0x80101000 + 4 * case; 1 at 0x80100FFC says all ran.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    lw    $s1, 0($s0)
    addiu $s2, $s0, 4
    ori   $s3, $s0, 0x1000
1:  beqz  $s1, 2f
    nop
    lw    $a0, 0($s2)
    lw    $a1, 4($s2)
    lw    $a2, 8($s2)
    li    $t1, 0x18
    jal   0xA0
    nop
    sw    $v0, 0($s3)
    addiu $s2, $s2, 12
    addiu $s3, $s3, 4
    b     1b
    addiu $s1, $s1, -1
2:  li    $t0, 1
    sw    $t0, 0xFFC($s0)
3:  b     3b
    nop
