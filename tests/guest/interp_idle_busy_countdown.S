# A wait that stores nothing: each round loads two words, then counts $v0
# down from 22 in a loop on itself whose first pass ends the block before it
# (its branch back is that block's last), as a generated C program's closing
# `for (;;)` around a short delay is; 30000 rounds, counted in $s4. The
# countdown is found busy and kept so by its mark, and the round's other
# blocks move the notes' samples. Results at 0x80110000 on.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 7
    sw    $t0, 32($s3)
    li    $t0, 9
    sw    $t0, 36($s3)
    li    $s4, 30000
wait:
    lw    $a2, 32($s3)
    lw    $a3, 36($s3)
    li    $v0, 23
    addiu $v0, $v0, -1
1:  bnez  $v0, 1b
    addiu $v0, $v0, -1           # slot
    addiu $s4, $s4, -1
    bnez  $s4, wait
    nop
    addu  $t6, $a2, $a3
    sw    $s4, 0($s3)
    sw    $v0, 4($s3)
    sw    $t6, 8($s3)
    jr    $ra
    nop
