# Calls printf (A0:3Fh) for each entry of the table the test puts at
# 0x80100000 (a count, a word for the verdict, then from +16 {format, a1, a2,
# a3} per entry), each call followed by a newline (A0:3Ch), and writes 1 at
# 0x80100004 when done.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8010
    lw    $s2, 0($s1)
    addiu $s3, $s1, 16
    addiu $sp, $sp, -32          # the kernel reads arguments past a3 here
    sw    $zero, 16($sp)
    sw    $zero, 20($sp)
    sw    $zero, 24($sp)
    sw    $zero, 28($sp)
1:  beqz  $s2, 2f
    nop
    lw    $a0, 0($s3)
    lw    $a1, 4($s3)
    lw    $a2, 8($s3)
    lw    $a3, 12($s3)
    li    $t1, 0x3F
    jal   0xA0
    nop
    li    $a0, 10
    li    $t1, 0x3C
    jal   0xA0
    nop
    addiu $s3, $s3, 16
    b     1b
    addiu $s2, $s2, -1
2:  li    $t0, 1
    sw    $t0, 4($s1)
3:  b     3b
    nop
