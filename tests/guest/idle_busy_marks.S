# Two short counting loops side by side inside an outer loop, as a generated C
# program's nested `for`s over a few elements are: neither is ever jumped
# (each ends long before a jump would pay for observing it), and each one's
# notes come between the other's passes. Then the routine the second loop
# ran, called for long counts: jumped once it is looked at again, each count
# ending where its exit test says. Prints the rounds' sum and the long counts'
# last values, then "done", and spins flipping a register (a wait of two
# passes, jumped).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    li    $s0, 6000              # outer rounds
    move  $s1, $zero             # their sum
round:
    li    $a2, 1
    li    $t0, 9
1:  addiu $a2, $a2, 2            # four passes
    bne   $a2, $t0, 1b
    addu  $s1, $s1, $a2
    li    $a0, 24                # 24 passes
    jal   delay
    nop
    addu  $s1, $s1, $a0
    addiu $s0, $s0, -1
    bnez  $s0, round
    nop

    li    $s0, 6                 # long counts
    move  $s3, $zero             # their last values, summed
1:  li    $a0, 100000
    jal   delay
    nop
    addu  $s3, $s3, $a0
    addiu $s0, $s0, -1
    bnez  $s0, 1b
    nop

    la    $a0, fmt
    move  $a1, $s1
    move  $a2, $s3
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
    la    $a0, done
    li    $t1, 0x3F
    jal   0xA0
    nop
    li    $v0, 1
    move  $v1, $zero
1:  bnez  $v0, 1b
    xori  $v1, $v1, 1

# Counts a0 down to 0 (left at -1).
delay:
    bnez  $a0, delay
    addiu $a0, $a0, -1
    jr    $ra
    nop

fmt:
    .asciz "idle_busy_marks: sum %d last %d\n"
done:
    .asciz "idle_busy_marks: done\n"
