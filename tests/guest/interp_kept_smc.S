# A loop calling a function that runs linked pass after pass, whose first
# word the loop itself rewrites every 64th pass (a store over an executed
# word, which the lean steps leave to the settled step): the call after
# each rewrite runs the new word. v0 = the pass's count of rewrites + 3;
# the sum of the calls in a0, the rewrites in a1.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s0, $ra
    la    $s3, func
    move  $a0, $zero
    move  $a1, $zero
    li    $s2, 4000
loop:
    jal   func
    nop
    addu  $a0, $a0, $v0
    andi  $t0, $s2, 63
    bne   $t0, $zero, 1f
    nop
    lw    $t1, 0($s3)
    addiu $a1, $a1, 1
    addiu $t1, $t1, 1            # the immediate of func's ADDIU
    sw    $t1, 0($s3)
1:  addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    nop
    move  $ra, $s0
    jr    $ra
    nop

    .align 4
func:
    addiu $v0, $zero, 3
    jr    $ra
    nop
    nop
