# Register countdowns and counts up that touch nothing but their counter, each
# left by its own exit test: BNE against a bound in a register or against r0,
# BEQ and BNE on an SLT/SLTIU of the count, BGTZ, BLEZ, BLTZ and BGEZ, the step
# in the delay slot or before the branch. The idle skip may jump such a loop
# only as far as its exit. Each case stores its counter's last value and the
# sysclock/8 ticks it took; then all are printed, one line a case, and "done".
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s2, 0x1F80            # I/O base
    la    $s1, results
    move  $s0, $zero             # cases so far

    # Nothing waits in the boot's first 8 K cycles, so the idle notes rest to
    # the end of that period of guest time: the counts start past it.
    li    $v1, 0x10000
1:  bne   $v1, $zero, 1b
    addiu $v1, $v1, -1

    # The step in the delay slot: two words a pass.
    .macro slot2 br, start, bound, step
    li    $v1, \start
    li    $a2, \bound
    jal   tick_start
    nop
1:  \br   $v1, $a2, 1b
    addiu $v1, $v1, \step
    jal   record
    nop
    .endm
    .macro slot1 br, start, step
    li    $v1, \start
    jal   tick_start
    nop
1:  \br   $v1, 1b
    addiu $v1, $v1, \step
    jal   record
    nop
    .endm
    # The step before the branch, a NOP in the slot.
    .macro pre2 br, start, bound, step
    li    $v1, \start
    li    $a2, \bound
    jal   tick_start
    nop
1:  addiu $v1, $v1, \step
    \br   $v1, $a2, 1b
    nop
    jal   record
    nop
    .endm
    .macro pre1 br, start, step
    li    $v1, \start
    jal   tick_start
    nop
1:  addiu $v1, $v1, \step
    \br   $v1, 1b
    nop
    jal   record
    nop
    .endm
    # Left when the SLT of the bound and the count is 0 (BNE) or 1 (BEQ).
    .macro slt_ne start, bound, step
    li    $v1, \start
    li    $a2, \bound
    jal   tick_start
    nop
1:  addiu $v1, $v1, \step
    slt   $t0, $a2, $v1
    bne   $t0, $zero, 1b
    nop
    jal   record
    nop
    .endm
    .macro sltiu_eq start, bound, step
    li    $v1, \start
    jal   tick_start
    nop
1:  addiu $v1, $v1, \step
    sltiu $t0, $v1, \bound
    beq   $t0, $zero, 1b
    nop
    jal   record
    nop
    .endm

    slot2 bne, 100, 50, -1
    slot2 bne, 3000, 2000, -1
    slot2 bne, 22, -10, -1
    slot2 bne, 100, 0, -1
    slot2 bne, 100, -1, -1
    slot2 bne, 100, -2, -1
    slot2 bne, 0, 5000, 1
    slot2 bne, -3000, 7, 1
    slot2 bne, 9000, 0, -3
    slot2 bne, 1, 40001, 4
    pre2  bne, 100, 50, -1
    pre2  bne, 3000, 2000, -1
    pre2  bne, 22, -10, -1
    pre2  bne, 6000, 0, -2
    pre2  bne, -5, 20000, 5
    slot1 bgtz, 3000, -1
    slot1 bgtz, 20000, -7
    slot1 bgez, 5000, -1
    slot1 bgez, 20001, -4
    slot1 bltz, -3000, 1
    slot1 bltz, -30000, 6
    slot1 blez, -100, 1
    slot1 blez, 0, 1
    pre1  bgtz, 4000, -1
    pre1  bgez, 12345, -5
    pre1  bltz, -8000, 1
    pre1  blez, -25000, 9
    slt_ne 5000, 1200, -1
    slt_ne 30000, -77, -3
    sltiu_eq 20000, 1000, -1
    sltiu_eq 40000, 3, -8

    li    $s3, 0                 # print them
print:
    la    $a0, fmt
    move  $a1, $s3
    sll   $t2, $s3, 3
    addu  $t2, $t2, $s1
    lw    $a2, 0($t2)
    lw    $a3, 4($t2)
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
    addiu $s3, $s3, 1
    bne   $s3, $s0, print
    nop
    la    $a0, done
    li    $t1, 0x3F
    jal   0xA0
    nop
1:  b     1b
    nop

# Timer 2 from 0 at the system clock over 8.
tick_start:
    li    $t0, 0x200
    jr    $ra
    sw    $t0, 0x1124($s2)

# results[s0] = {v1, ticks}; s0 + 1.
record:
    lhu   $t1, 0x1120($s2)
    sll   $t2, $s0, 3
    addu  $t2, $t2, $s1
    sw    $v1, 0($t2)
    sw    $t1, 4($t2)
    jr    $ra
    addiu $s0, $s0, 1

fmt:
    .asciz "idle_count_exit: case %d counter %08x ticks %d\n"
done:
    .asciz "idle_count_exit: done\n"

    .bss
    .align 2
results:
    .space 8 * 64
