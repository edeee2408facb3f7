# Waits that count t7 by a unit step to their exit, each a round longer than
# the last, after a read of root counter 2 as a driver's wait follows a poll:
# down by one to zero (BNE), down by two (BNE), down by one while above zero
# (BGTZ), up by one while below zero (BLTZ), each with its slot idle or storing
# the count to RAM. The idle skip jumps the idle ones; a jump counts the
# passes it stands for. Then the sum of the counter's reads and the last
# stored count are printed, and "done".
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s2, 0x1F80            # I/O base
    la    $s1, stored
    move  $s0, $zero             # the sum of the counter's reads

    # Nothing waits in the boot's first 8 K cycles, so the idle notes rest to
    # the end of that period of guest time: the waits start past it.
    li    $t7, 0x10000
1:  bne   $t7, $zero, 1b
    addiu $t7, $t7, -1
    li    $t0, 0x200             # root counter 2 at the system clock over 8
    sw    $t0, 0x1124($s2)

    # ROUNDS rounds of a wait of 64, 128, ... passes, its count set by START.
    .macro waits start, step, br, slot
    li    $s3, 0                 # round
    li    $t6, 0
1:  lhu   $t1, 0x1120($s2)
    addu  $s0, $s0, $t1
    addiu $t6, $t6, 64
    \start
2:  addiu $t7, $t7, \step
    \br
    \slot
    addiu $s3, $s3, 1
    sltiu $t1, $s3, 24
    bne   $t1, $zero, 1b
    nop
    .endm

    waits "move $t7, $t6", -1, "bne $t7, $zero, 2b", nop
    waits "move $t7, $t6", -1, "bne $t7, $zero, 2b", "sw $t7, 0($s1)"
    waits "move $t7, $t6", -2, "bne $t7, $zero, 2b", nop
    waits "move $t7, $t6", -2, "bne $t7, $zero, 2b", "sw $t7, 0($s1)"
    waits "move $t7, $t6", -1, "bgtz $t7, 2b", nop
    waits "move $t7, $t6", -1, "bgtz $t7, 2b", "sw $t7, 0($s1)"
    waits "subu $t7, $zero, $t6", 1, "bltz $t7, 2b", nop
    waits "subu $t7, $zero, $t6", 1, "bltz $t7, 2b", "sw $t7, 0($s1)"

    la    $a0, fmt
    move  $a1, $s0
    lw    $a2, 0($s1)
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
    la    $a0, done
    li    $t1, 0x3F
    jal   0xA0
    nop
1:  b     1b
    nop

fmt:
    .asciz "idle_unit_waits: reads %d stored %d\n"
done:
    .asciz "idle_unit_waits: done\n"

    .bss
    .align 2
stored:
    .space 4
