# Timer 2 interrupts landing in three self-loops whose passes run steady
# under guards their values decide over many passes at once: the first
# ORs an accumulated mask with the difference of a constant and a count
# going up by one to 0, masked back into the mask in the delay slot (the
# difference borrowing, its high half turning or crossing 0 part-way
# through some rows, the mask's low half 0 on a first pass); the second
# sums a constant and a count going down by 3 to 0 (carrying part-way),
# XORs and ANDs it, and stores it; the third counts up by 7 from the
# constant, XORs it with the mask's start and with an immediate, masks
# it, and sums and differences those (carrying and borrowing part-way,
# as an ADDIU of them does). For each row of a table: the first count's
# start (the second's three times as far from 0), the constant, the
# mask's start and what the handler does, by the switch at 0x80110100:
# bit 0 clears the mask, bit 1 moves the first count up into its last
# 64K. Each row's registers are stored at 0x80110800 on, 16 words a row.
# The handler logs each EPC as interp_block_irq's does.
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
    lui   $a3, 0x0001
    ori   $a3, $a3, 0xFFFF       # the second loop's mask
    timer2_irq_start 8000          # runs of some 1500 passes

row:
    lw    $v0, 0($s7)            # the count's start, up to 0
    lw    $a1, 4($s7)            # the constant
    lw    $a2, 8($s7)            # the mask
    lw    $t9, 12($s7)           # the switch
    sw    $t9, 0x100($s6)
masked:
    subu  $v1, $a1, $v0          # borrows, or turns its high half, part-way
    or    $v1, $a2, $v1
    addiu $v0, $v0, 1
    bne   $v0, $zero, masked
    andi  $a2, $v1, 0xFFFF       # in the slot
    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a2, 8($s5)
    lw    $t0, 0($s7)
    nop
    subu  $t0, $zero, $t0
    sll   $t1, $t0, 1
    addu  $t0, $t0, $t1          # three times the passes, down by 3
summed:
    addu  $t4, $t0, $a1          # carries part-way
    xori  $t5, $t4, 0x00FF
    and   $t6, $t5, $a3          # its high half 0 or 1
    addiu $t0, $t0, -3
    bne   $t0, $zero, summed
    sw    $t6, 0x30($s6)         # in the slot
    sw    $t0, 12($s5)
    sw    $t4, 16($s5)
    sw    $t5, 20($s5)
    sw    $t6, 24($s5)
    sw    $s7, 28($s5)
    lw    $t0, 4($s7)            # the constant as a count's start, up by 7
    lw    $t8, 8($s7)            # the mask's start as its constant
    li    $s3, 3000
counted:
    addiu $t0, $t0, 7
    xor   $t1, $t0, $t8          # two registers' bitwise step
    xori  $t2, $t0, 0x5A5A       # an immediate's
    andi  $t3, $t0, 0xFFF0       # 0 where the count's low half is under 0x10
    addu  $t4, $t1, $t2          # carries part-way
    subu  $t5, $t2, $t1          # borrows part-way
    addiu $s3, $s3, -1
    bne   $s3, $zero, counted
    addiu $t6, $t1, 0x2345       # in the slot: carries part-way
    sw    $t0, 32($s5)
    sw    $t1, 36($s5)
    sw    $t2, 40($s5)
    sw    $t3, 44($s5)
    sw    $t4, 48($s5)
    sw    $t5, 52($s5)
    sw    $t6, 56($s5)
    addiu $s7, $s7, 16
    bne   $s7, $fp, row
    addiu $s5, $s5, 0x40

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the mask cleared or the count moved up;
# then the EPC ring.
handler:
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $k1, $k0, 1
    beq   $k1, $zero, 1f
    nop
    move  $a2, $zero
1:  andi  $k1, $k0, 2
    beq   $k1, $zero, 2f
    nop
    lui   $k1, 0xFFFF
    or    $v0, $v0, $k1
2:  epc_ring_handler logs

    .balign 4
rows:                            # the count's start, the constant, the mask, the switch
    .word -3000, 0x12345678, 0, 0      # (borrows on every pass)
    .word -3000, 0xFFFFF800, 0, 0      # (borrows part-way)
    .word -3000, 0x0000F830, 0, 1      # (the difference's high half 1, then 0)
    .word -3000, 0xFFFFFA24, 0, 0      # (the difference crosses 0)
    .word -3000, 0xFFFFF448, 0, 1      # (0 on the first pass: the mask's low half 0)
    .word -70000, 0x00010000, 0x8000, 2
    .word -70000, 0x7FFF0000, 0, 3
    .word -1000, 0, 0xFFFF, 0
rows_end:
