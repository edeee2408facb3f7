# Branches and jumps with their delay slots. s0 counts delay slots run;
# s1 collects one bit per branch that was taken.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    move  $s5, $ra
    li    $s0, 0
    li    $s1, 0
    li    $t0, 1
    li    $t1, -1
    beq   $t0, $t0, 1f
    addiu $s0, $s0, 1
    ori   $s1, $s1, 0x8000       # skipped
1:  ori   $s1, $s1, 1
    bne   $t0, $t0, 2f           # not taken, delay slot still runs
    addiu $s0, $s0, 1
    ori   $s1, $s1, 2
2:  blez  $t1, 3f
    addiu $s0, $s0, 1
    ori   $s1, $s1, 0x8000
3:  ori   $s1, $s1, 4
    bgtz  $t0, 4f
    addiu $s0, $s0, 1
    ori   $s1, $s1, 0x8000
4:  ori   $s1, $s1, 8
    bltz  $t1, 5f
    addiu $s0, $s0, 1
    ori   $s1, $s1, 0x8000
5:  ori   $s1, $s1, 16
    bgez  $t1, 6f                # not taken
    addiu $s0, $s0, 1
    ori   $s1, $s1, 32
6:  li    $ra, 0
    bltzal $t0, 7f               # not taken, links anyway
    addiu $s0, $s0, 1
7:  sw    $ra, 8($s7)
    bgezal $t0, 8f               # taken, links
    addiu $s0, $s0, 1
8:  sw    $ra, 12($s7)
    j     9f
    addiu $s0, $s0, 1
    ori   $s1, $s1, 0x8000
9:  jal   sub1
    addiu $s0, $s0, 1
    la    $t5, sub2
    jalr  $t6, $t5               # link into t6, not ra
    addiu $s0, $s0, 1
    sw    $t6, 16($s7)
    sw    $s0, 0($s7)
    sw    $s1, 4($s7)
    jr    $s5
    nop
sub1:
    ori   $s1, $s1, 64
    jr    $ra
    addiu $s0, $s0, 1
sub2:
    jr    $t6
    addiu $s0, $s0, 1
