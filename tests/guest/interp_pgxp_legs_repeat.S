# Three blocks as a csmith program leaves them, their loop going round from
# the same values each time, no ring: the first sets its registers afresh
# (a start copied from a register, constants), stores a register through a
# pointer it loads and reads the handler's count of timer 2 interrupts (at
# 0x80000100), going on to the second until it has counted enough; the
# second sign-extends a halfword (SLL and SRA by 16) and goes back to the
# first once it meets the bound, else on to the third, which steps the
# value down by 9 among sums, shifts and bitwise steps of the kinds their
# values decide and goes back to the second (or out, where the mask lets
# its sign through). So the second block goes either way in each time
# round. For each row of a table (the start, the mask, the bound, and
# whether the start and mask come from the table, from a stored word or as
# a LUI's) the loop runs, each row's registers then stored at 0x80110800
# on, eight words a row; the loop's words are at 0x80110040 on. The handler
# logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s3, rows
    la    $s4, rows_end
    li    $s2, 0                 # the handler's count the loop waits for
    addiu $t6, $s6, 0x48
    sw    $t6, 0x44($s6)         # the pointer the first block loads
    timer2_irq_start 0x1234

row:
    lw    $s7, 0($s3)            # the start
    lw    $t1, 4($s3)            # the mask
    lw    $t2, 8($s3)            # the bound
    lw    $t3, 12($s3)           # 0: the table's shadow, 1: a word's, 2: a LUI's mask
    li    $t0, 2
    beq   $t3, $t0, 2f
    li    $t0, 1
    bne   $t3, $t0, 1f
    nop
    sw    $t1, 0x60($s6)
    sw    $s7, 0x64($s6)
    lw    $t1, 0x60($s6)
    b     1f
    lw    $s7, 0x64($s6)
2:  lui   $t1, 0x8000
1:  addiu $s2, $s2, 16
reset:
    lw    $v0, 0x44($s6)
    move  $a0, $zero
    sw    $s7, 0($v0)
    sw    $t8, 0x4C($s6)
    li    $t0, 9
    move  $a3, $zero
    move  $a2, $s7
    lw    $t5, 0x100($s1)
    sltu  $t5, $t5, $s2
    beq   $t5, $zero, out
    sra   $a1, $t0, 31
half:
    sll   $a0, $a2, 16
    sra   $a0, $a0, 16
    beq   $a0, $t2, reset
    xori  $t0, $a0, 9
    sra   $a1, $t0, 31
    sra   $a3, $a0, 31
    and   $v1, $a1, $t1
    addiu $a2, $a0, -9
    xor   $v1, $v1, $a3
    sltu  $v0, $a2, $a0
    addiu $v1, $v1, -1
    addu  $v0, $v0, $v1
    and   $v0, $v0, $a1
    addiu $t8, $t8, 1            # a bit that turns each time: laps come back every other time round
    andi  $t8, $t8, 1
    bgez  $v0, half
    and   $v1, $a1, $t1
out:
    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a0, 8($s5)
    sw    $a1, 12($s5)
    sw    $a2, 16($s5)
    sw    $a3, 20($s5)
    sw    $t8, 24($s5)
    lw    $t6, 0x48($s6)
    sw    $t6, 28($s5)
    addiu $s3, $s3, 16
    bne   $s3, $s4, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    .align 2
rows:
    .word -9, 0x80000000, -18, 2
    .word -9, 0x80000000, -27, 1
    .word 0x8005, 0x80000000, 32764, 0
    .word 0x12340005, 0x80000000, -13, 1
    .word -9, 0, -18, 0
    .word 5, 0, -4, 2
rows_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
