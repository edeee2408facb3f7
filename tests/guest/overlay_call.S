# Overlay calls: copies one of five overlay images to 0x80100000 as a CD
# transfer would place it and calls it there. s0 picks the image by its place
# in the table (3: none, call what is there), a0 is the argument and
# a1 a guest function the native code may call on the way. v0 lands at
# 0x80180000. The word table after the first jump gives the test the images'
# and poke's addresses.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    b     main
    nop
table:
    .word image_a, image_b, image_same, poke, image_dev, image_call

# Writes an overlay word back unchanged: a store into running code.
poke:
    lui   $t0, 0x8010
    lw    $t1, 8($t0)
    nop
    jr    $ra
    sw    $t1, 8($t0)

main:
    addiu $sp, $sp, -8
    sw    $ra, 0($sp)
    li    $t0, 3
    beq   $s0, $t0, call
    sll   $t1, $s0, 2
    la    $t0, table
    addu  $t0, $t0, $t1
    lw    $t1, 0($t0)
    nop
copy:
    lui   $t2, 0x8010
    li    $t3, 16
2:  lw    $t4, 0($t1)
    addiu $t1, $t1, 4
    sw    $t4, 0($t2)
    addiu $t3, $t3, -1
    bne   $t3, $zero, 2b
    addiu $t2, $t2, 4
call:
    lui   $t2, 0x8010
    jalr  $t2
    nop
    lui   $t0, 0x8018
    sw    $v0, 0($t0)
    lw    $ra, 0($sp)
    addiu $sp, $sp, 8
    jr    $ra
    nop

# The overlay the fixture shard stands for: the shard computes another value.
    .balign 16
image_a:
    jr    $ra
    addiu $v0, $a0, 1
    .fill 14, 4, 0
# Another overlay at the same place.
image_b:
    jr    $ra
    addiu $v0, $a0, -1
    .fill 14, 4, 0
# The fixture shard's own work: v0 = a0 * 3 + 0x1234.
image_same:
    sll   $v0, $a0, 1
    addu  $v0, $v0, $a0
    jr    $ra
    addiu $v0, $v0, 0x1234
    .fill 12, 4, 0
# A device write: clears I_MASK.
image_dev:
    lui   $v0, 0x1F80
    sw    $zero, 0x1074($v0)
    jr    $ra
    addiu $v0, $a0, 2
    .fill 12, 4, 0
# Calls a1 on the way.
image_call:
    move  $t9, $ra
    jalr  $a1
    nop
    jr    $t9
    nop
    .fill 11, 4, 0
