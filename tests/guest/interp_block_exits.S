# Blocks whose successor changes from pass to pass: an if/else on the count's
# low bit, a BEQ taken to its own fall-through, a JALR through a two-entry
# table and a four-pass inner loop, 3000 passes storing a sum each. Ends by
# spinning on itself with its results in RAM at 0x80110000.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra
    lui   $s6, 0x8011
    li    $s0, 3000
    la    $s5, table
    move  $t1, $zero
    move  $t2, $zero
    move  $t9, $zero
loop:
    andi  $t5, $s0, 1
    beq   $t5, $zero, even
    addiu $t2, $t2, 3            # delay slot
    b     join
    xor   $t3, $t2, $s0          # delay slot
even:
    addu  $t3, $t2, $s0
join:
    beq   $t3, $t3, 1f           # taken, to the next word
    sll   $t4, $t3, 1            # delay slot
1:  sll   $t6, $t5, 2
    addu  $t6, $t6, $s5
    lw    $t7, 0($t6)
    nop
    jalr  $t7
    nop
    li    $t8, 4
2:  addiu $t8, $t8, -1
    bne   $t8, $zero, 2b
    addu  $t9, $t9, $t4          # delay slot
    sw    $t9, 0($s6)
    sw    $t1, 4($s6)
    addiu $s0, $s0, -1
    bne   $s0, $zero, loop
    nop
    move  $ra, $s7
3:  b     3b
    nop

f0:
    jr    $ra
    addiu $t1, $t1, 1
f1:
    jr    $ra
    addiu $t1, $t1, 5

    .align 2
table:
    .word f0, f1
