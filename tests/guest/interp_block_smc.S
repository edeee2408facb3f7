# Self-modifying code: a loop that rewrites an instruction two words ahead in
# its own straight run, a function rewritten between calls, and an address
# error raised in a branch delay slot (the handler records EPC, Cause and
# BadVaddr and resumes at `after`).
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s0, $ra
    la    $s3, patch_site
    li    $s2, 50
loop:
    lw    $t0, 0($s3)
    nop
    addiu $t0, $t0, 1            # the next pass adds one more
    sw    $t0, 0($s3)            # rewrites the ADDIU below
    nop
patch_site:
    addiu $t1, $zero, 0
    addu  $a0, $a0, $t1
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    nop

    la    $s3, func
    li    $s2, 20
loop2:
    lw    $t0, 4($s3)
    nop
    addiu $t0, $t0, 3
    sw    $t0, 4($s3)            # rewrites the function's second word
    jal   func
    nop
    addu  $a1, $a1, $v0
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop2
    nop

    la    $t0, vector            # copy the jump to the exception vector
    la    $t1, vector_end
    lui   $t2, 0x8000
    addiu $t2, $t2, 0x80
1:  lw    $t4, 0($t0)
    addiu $t0, $t0, 4
    sw    $t4, 0($t2)
    bne   $t0, $t1, 1b
    addiu $t2, $t2, 4
    la    $s7, after
    li    $t0, 0x80110003
    beq   $zero, $zero, never
    lw    $t1, 0($t0)            # address error in the delay slot
never:
    addiu $t9, $zero, 0x77
after:
    move  $ra, $s0
    jr    $ra
    nop

func:
    addiu $v0, $zero, 0
    addiu $v0, $v0, 0
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

handler:
    mfc0  $s4, $14
    mfc0  $s5, $13
    mfc0  $s6, $8
    jr    $s7
    rfe
