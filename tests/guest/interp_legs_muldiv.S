# Timer 2 interrupts landing in a loop of blocks with multiply unit steps,
# as csmith's safe division leaves them: a DIV in the slot of the BNEZ that
# skips the BREAK 7 of a zero divisor, its quotient read at the top of the
# next block (a wait on MFLO), its remainder multiplied and read two steps
# on, and a product of a word that changes every lap read at once by one
# of two tails (a compare on the quotient picks) or three steps on by the
# other. The last MULT of a lap is read by the first step of the next, so
# each block's entry finds the unit busy by as much as the block before
# left it. For each row of a table: the dividend's start, the divisor's
# step, the multiplier's start (its size sets the MULT's latency), the
# count and what the handler does, by the switch at 0x80110100: bit 0
# multiplies two large words before it returns (the loop's next MFLO or
# MFHI waits on the handler's product), bit 1 reads HI and LO (waiting on
# the loop's DIV or MULT) and writes them back with MTHI and MTLO. Each
# row's registers are stored at 0x80110800 on, sixteen words a row; the
# loop's words are at 0x80110010 on. The handler logs each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the words, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s7, rows
    la    $fp, rows_end
    timer2_irq_start 877

row:
    lw    $t0, 0($s7)            # the dividend's start
    lw    $t3, 4($s7)            # the divisor's step
    lw    $t2, 8($s7)            # the multiplier's start
    lw    $a3, 12($s7)           # the count
    lw    $t4, 16($s7)
    nop
    sw    $t4, 0x100($s6)        # the handler's switch
    sw    $t0, 0x10($s6)
    li    $t1, 5
    move  $s2, $zero
    move  $s3, $zero
    move  $s4, $zero
    mult  $t2, $t2               # the first lap's MFLO reads this
loop:
    mflo  $v1                    # the lap before's last product, at once
    addu  $s2, $s2, $v1
    lw    $t0, 0x10($s6)
    addu  $t1, $t1, $t3
    andi  $t1, $t1, 0x3F
    ori   $t1, $t1, 1            # never 0: the BREAK stays unrun
    bnez  $t1, 1f
    div   $zero, $t0, $t1
    break 7
1:  mflo  $v0                    # the quotient: waits out the divide
    mfhi  $a0
    xor   $t0, $t0, $v0
    sll   $t5, $v0, 7
    xor   $t0, $t0, $t5
    sw    $t0, 0x10($s6)
    mult  $a0, $t2               # the remainder's product, two steps on
    addiu $t2, $t2, 0x2F1
    mflo  $a1
    addu  $s3, $s3, $a1
    andi  $t5, $v0, 4
    bnez  $t5, 2f
    mult  $t0, $t2               # a word of every size: its latency moves
    mfhi  $a2                    # at once
    b     3f
    addu  $s4, $s4, $a2
2:  addiu $s4, $s4, 1
    xor   $s4, $s4, $a0
    sll   $t5, $s4, 1
    mfhi  $a2                    # three steps on
    subu  $s4, $s4, $a2
    multu $t2, $a1               # the next lap's first step reads it
3:  addiu $a3, $a3, -1
    bnez  $a3, loop
    nop
    mflo  $v1
    sw    $t0, 0($s5)
    sw    $t1, 4($s5)
    sw    $t2, 8($s5)
    sw    $v0, 12($s5)
    sw    $v1, 16($s5)
    sw    $a0, 20($s5)
    sw    $a1, 24($s5)
    sw    $a2, 28($s5)
    sw    $s2, 32($s5)
    sw    $s3, 36($s5)
    sw    $s4, 40($s5)
    mfhi  $t4
    sw    $t4, 44($s5)
    addiu $s7, $s7, 20
    bne   $s7, $fp, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, a product of its own left in the unit or HI
# and LO read and written back; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 2
    beq   $t0, $zero, 1f
    nop
    mfhi  $t0
    mflo  $t1
    mthi  $t0
    mtlo  $t1
1:  andi  $t0, $k0, 1
    beq   $t0, $zero, 2f
    nop
    lui   $t0, 0x7A31
    lui   $t1, 0x6C05
    mult  $t0, $t1
2:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    lw    $t1, 0x184($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # dividend, divisor's step, multiplier, count, switch
    .word 0x7FFFF123, 7, 3, 3000, 0
    .word 0x12345678, 11, 0x00012345, 2500, 1
    .word 0xF00DBEEF, 5, 0x7FFF0000, 2500, 2
    .word 0x0000FFFF, 13, 0x00000400, 2000, 3
    .word 0x80000001, 3, 0xFFFFF000, 2000, 1
rows_end:
