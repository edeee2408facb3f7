# Timer 2 interrupts landing in a loop of multiply unit steps whose sources
# are of kinds their values decide (a count's sum, its masks, a LUI-made
# word): each lap a DIV in the slot of the BNEZ over a BREAK 7 whose
# quotient (a fraction, or whole) is read at the next block's top and
# shifted, a DIVU read after an MTHI, a MULT whose product fits its
# word, a MULTU whose product passes 32 bits or fills LO's top bit, and
# a DIV whose LO an MTLO writes over before it is read. Each result goes
# to a ring of eight laps' words, each row's of its own. For each row (a
# call of the loop): the dividend's start (negative ones make a DIVU of no scalar),
# the multiplier, the count and the handler's switch at 0x80110100: bit 0
# multiplies two large words before it returns, bit 1 reads HI and LO and
# writes them back with MTHI and MTLO. The rings are at 0x80110800 on,
# 0x100 bytes a row, and each row's registers after its ring at 0x80110C00
# on, sixteen words a row. The handler logs each EPC as interp_block_irq's
# does.
    .set noreorder
    .include "psx.inc"

# A row: the dividend a sum of a 16-bit ORI's word (both halves precise, so
# a scalar of its own) and a step, the multiplier a LUI's word ORed with a
# 16-bit one, the count and the handler's switch.
    .macro row_run start, mult, count, switch
    li    $t4, \switch
    sw    $t4, 0x100($s6)
    ori   $t0, $zero, 0x100
    addiu $t0, $t0, \start
    lui   $t2, 1
    ori   $t2, $t2, \mult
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

    # dividend's start (0x100 plus a 16-bit step), multiplier, count, switch
    row_run 0x0023, 0x2345, 3000, 0
    row_run -0x7F00, 0xFFFF, 2500, 1
    row_run 0x7E00, 0x0003, 2500, 2
    row_run -0x0200, 0x8000, 2000, 3

    move  $ra, $s3
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# One row: the loop, its ring at s5 and its registers at s4 (both moved on).
row_loop:
loop:
    addiu $t0, $t0, 0x25
    andi  $t1, $t0, 0x1E
    ori   $t1, $t1, 1            # never 0: the BREAK stays unrun
    andi  $t6, $s1, 7
    sll   $t6, $t6, 5
    addu  $t7, $s5, $t6          # this lap's ring words
    bnez  $t1, 1f
    div   $zero, $t0, $t1
    break 7
1:  mflo  $v0                    # the quotient: waits out the divide
    sra   $t5, $v0, 1
    sw    $v0, 0($t7)
    sw    $t5, 4($t7)
    mfhi  $v1
    divu  $zero, $t0, $t1
    mthi  $v1                    # HI written over, LO the DIVU's
    mflo  $a0
    addu  $t5, $a0, $t1
    sw    $a0, 8($t7)
    sw    $t5, 12($t7)
    mult  $t0, $t1               # the product fits its word
    mflo  $a1
    sw    $a1, 16($t7)
    multu $t0, $t2               # past 32 bits, or LO's top bit set
    mflo  $a2
    sw    $a2, 20($t7)
    div   $zero, $t0, $t2
    mtlo  $t1                    # LO written over before it is read
    mflo  $a3
    sw    $a3, 24($t7)
    mfhi  $t5
    addiu $s1, $s1, -1
    bnez  $s1, loop
    sw    $t5, 28($t7)
    mflo  $v1
    sw    $t0, 0($s4)
    sw    $t1, 4($s4)
    sw    $t2, 8($s4)
    sw    $v0, 12($s4)
    sw    $v1, 16($s4)
    sw    $a0, 20($s4)
    sw    $a1, 24($s4)
    sw    $a2, 28($s4)
    sw    $a3, 32($s4)
    mfhi  $t4
    sw    $t4, 36($s4)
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
