# Timer 2 interrupts landing in a loop of multiply unit steps whose results
# carry a scalar other than their value, as csmith's 64-bit division by a
# constant leaves them: a DIVU by 9 in the slot of the BNEZ over a BREAK 7,
# its remainder read at the next block's top and taken from the dividend
# (a multiple of 9, often 0), products of 0 by a negative word (a scalar
# of -0.0) and of that multiple, read with MFLO and MFHI and summed,
# differenced, copied, shifted and ORed; beside them a DIV's quotient (a
# fraction) read with MFLO, less itself (a scalar that is its value again),
# shifted and summed. Each result goes to a ring of eight laps' words, each
# row's of its own. For each row (a call of the loop): the multipliers, the
# count and the handler's switch at 0x80110100: bit 0 multiplies two large
# words before it returns, bit 1 reads HI and LO and writes them back with
# MTHI and MTLO. The rings are at 0x80110800 on, 0x100 bytes a row, and each
# row's registers after its ring at 0x80110C00 on, sixteen words a row. The
# handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"

# A row: the multipliers (16-bit words, of a scalar of their own), the
# count and the handler's switch.
    .macro row_run m1, m2, count, switch
    li    $t4, \switch
    sw    $t4, 0x100($s6)
    ori   $a3, $zero, 0
    addiu $a3, $a3, \m1
    ori   $t7, $zero, 0
    addiu $t7, $t7, \m2
    jal   row_loop
    li    $s1, \count
    .endm
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s3, $ra               # the rows' calls move it
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the words, on a page of their own
    addiu $s5, $s6, 0x800        # each row's ring
    addiu $s4, $s6, 0xC00        # each row's registers
    timer2_irq_start 877

    # multipliers, count, switch
    row_run -0x1234, -0x0777, 3000, 0
    row_run -0x0001, 0x2345, 2500, 1
    row_run 0x0765, -0x7FFF, 2500, 2
    row_run -0x7F00, -0x0003, 2000, 3

    move  $ra, $s3
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# One row: the loop, its ring at s5 and its registers at s4 (both moved on).
row_loop:
loop:
    andi  $t6, $s1, 7
    sll   $t6, $t6, 5
    addu  $t3, $s5, $t6          # this lap's ring words
    andi  $v0, $s1, 0x3F         # the dividend: both halves precise
    li    $v1, 9
    bnez  $v1, 1f
    divu  $zero, $v0, $v1
    break 7
1:  mfhi  $t0                    # the remainder: waits out the divide
    subu  $t0, $v0, $t0          # a multiple of 9, 0 below 9
    sltu  $v1, $v0, $t0          # 0
    mult  $v1, $a3               # 0 by a3: -0.0 where a3 is negative
    mflo  $s2
    mult  $t0, $t7
    mflo  $v1
    subu  $v1, $v1, $s2          # of two scalars: -0.0 less -0.0 is 0.0
    multu $t0, $a3
    mfhi  $t5
    addu  $v1, $v1, $t5
    move  $t5, $v1
    mflo  $t4
    sll   $v1, $v1, 29
    srl   $t0, $t4, 3
    or    $t0, $v1, $t0
    sw    $s2, 0($t3)
    sw    $t5, 4($t3)
    sw    $t0, 8($t3)
    sw    $t4, 12($t3)
    ori   $t1, $zero, 7
    bnez  $t1, 2f
    div   $zero, $v0, $t1
    break 7
2:  mflo  $a0                    # a quotient: a fraction mostly
    subu  $a1, $a0, $a0          # its scalar 0.0, its value's
    addu  $a2, $a1, $t0
    sra   $a1, $a1, 2
    addu  $t1, $a0, $a2
    sll   $t6, $a0, 3
    sw    $a0, 16($t3)
    sw    $a1, 20($t3)
    sw    $a2, 24($t3)
    sw    $t6, 28($t3)
    addiu $s1, $s1, -1
    bnez  $s1, loop
    nop
    sw    $t0, 0($s4)
    sw    $t1, 4($s4)
    sw    $t5, 8($s4)
    sw    $v0, 12($s4)
    sw    $v1, 16($s4)
    sw    $a0, 20($s4)
    sw    $a1, 24($s4)
    sw    $a2, 28($s4)
    sw    $s2, 32($s4)
    mflo  $t4
    sw    $t4, 36($s4)
    mfhi  $t4
    sw    $t4, 40($s4)
    addiu $s5, $s5, 0x100
    jr    $ra
    addiu $s4, $s4, 64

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
