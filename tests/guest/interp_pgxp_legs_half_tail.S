# Timer 2 interrupts landing in legs (no ring) as csmith's programs leave
# them around a pointer kept in a word: the first leg loads the pointer
# back, a word through it and clears a word the pointer reaches as it
# steps; an inner loop of seven passes masks, ORs, XORs and NORs registers
# and toggles one; the next leg steps the pointer and stores it back; then
# a leg stores a compare's result as a half through a loaded pointer and
# ORs 1 into a word it stores back, and a tail, whose branch leaves the
# legs, stores through loaded pointers and loads both halves of a word
# (LHU, its result dead at the loop's head, and LH, ORed in). For each row
# of a table (the halves' word, the inner loop's sources, whether those
# take a precise shadow, the passes and what the handler does) the loop
# runs its passes while the handler, by the row's switch at 0x80110104,
# does nothing (0), stores the half of a word of a precise shadow over the
# LHU's half (1), the whole word over both halves (2), moves the stored
# pointer one word back (3), or stores its halves anew with no shadow (4);
# it first logs the registers the halves load into at 0x80110C00 on. Each
# row's registers and words land at 0x80110800 on, sixteen words a
# row; the loop's words are at 0x80110000 on. The handler then logs each
# EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the loop's words, on a page of their own
    sw    $zero, 0x104($s3)      # the handler's switch: none until the first row
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    addiu $t1, $s3, 0x60
    sw    $t1, 0x44($s3)         # the half's pointer
    addiu $t1, $s3, 0x90
    sw    $t1, 0x48($s3)         # a word's pointer
    addiu $s6, $s3, 0x48
    addiu $t1, $s3, 0x98
    sw    $t1, 0x94($s3)         # a pointer to a word's pointer
    addiu $t1, $s3, 0x9C
    sw    $t1, 0x98($s3)
    addiu $s5, $s3, 0x94
    addiu $a2, $zero, 0x3C
    sw    $a2, 0x78($s3)
    sw    $a2, 0x3C($s3)
    addiu $t4, $s3, 0x20         # the pointer's end
    la    $s7, rows
    la    $s4, rows_end
    addiu $t8, $s3, 0x800        # each row's registers
    timer2_irq_start 8009

row:
    lw    $t1, 0($s7)            # the halves' word
    lw    $t0, 4($s7)
    lw    $t2, 8($s7)
    lw    $t5, 12($s7)           # 1: the sources take the precise shadow
    lw    $t9, 16($s7)           # the passes
    lw    $t6, 20($s7)
    beqz  $t5, 1f
    sw    $t1, 0x80($s3)
    srl   $t5, $t1, 16           # the halves' word of precise halves
    sll   $t5, $t5, 16
    lui   $t3, 0
    ori   $t3, $t3, 0xFFFF
    and   $t3, $t1, $t3
    or    $t3, $t5, $t3
    sw    $t3, 0x80($s3)
    sh    $t3, 0x82($s3)         # (the lower half again, stored as a half)
    lw    $t5, 0x40($s3)
    nop
    xor   $t0, $t0, $t5
    addu  $t2, $t2, $t5
1:  sw    $t6, 0x104($s3)        # the handler's switch
    sw    $t9, 0x4C($s3)
    move  $a1, $zero
    move  $a3, $zero
    move  $a2, $t2
    li    $t3, 0xFF
    move  $t7, $zero
    move  $t6, $zero
    nor   $t1, $t0, $zero
    move  $fp, $zero
    sw    $zero, 0x38($s3)
    b     head
    lw    $v1, 0x3C($s3)

# The loop: its head (outside the legs, more blocks than a run of legs
# takes) counts the passes down, copies four words through their pointers
# and sets the pointer back at the first word.
outer:
    lw    $v1, 0x3C($s3)         # the LHU's register overwritten
    lw    $t9, 0x4C($s3)
    nop
    addiu $t9, $t9, -1
    beqz  $t9, row_end
    sw    $t9, 0x4C($s3)
    addiu $v0, $s3, 0xA0
    addiu $t5, $s3, 0xB0
copy:
    lw    $s2, 0($v0)
    lw    $v1, 0x10($v0)
    addiu $v0, $v0, 4
    bne   $v0, $t5, copy
    sw    $v1, 0xC($v0)
    beq   $t9, $zero, row_end
    lw    $v1, 0x3C($s3)
    bltz  $t9, row_end
    lw    $v1, 0x78($s3)
    beq   $t9, $t4, row_end
    addiu $v1, $v1, 1
    blez  $t9, row_end
    lw    $v1, 0x3C($s3)
    beq   $v1, $zero, row_end
    lw    $v1, 0x3C($s3)
head:
    sw    $s3, 0x30($s3)         # the pointer kept in a word
legs:
    lw    $v0, 0x30($s3)         # loaded back
    li    $v1, 7
    lw    $v0, 8($v0)            # a word through it
    sw    $zero, 0x24($s3)       # which the pointer's last reaches
    or    $a3, $a3, $v0
inner:
    andi  $a2, $a2, 0x9E9
    or    $a0, $a2, $t2
    xor   $a0, $a0, $t0
    nor   $v0, $zero, $t1
    addiu $v1, $v1, -1
    or    $v0, $a0, $v0
    andi  $v1, $v1, 0xFF
    move  $fp, $a1
    move  $a0, $a3
    xori  $a1, $a1, 1
    bnez  $v1, inner
    sltu  $a3, $zero, $v0
    lw    $v0, 0x30($s3)
    nop
    addiu $v0, $v0, 4
    bne   $v0, $t4, legs
    sw    $v0, 0x30($s3)         # stored back
    addiu $v0, $a0, 187
    move  $v1, $a0
    lw    $a0, 0x44($s3)
    sltu  $v0, $zero, $v0
    sh    $v0, 2($a0)            # a half through a loaded pointer
    lw    $v0, 0x38($s3)
    nop
    ori   $v0, $v0, 1
    sw    $v0, 0x38($s3)
    li    $v0, -187
    beq   $v1, $v0, row_end      # never: a0 is 0 or 1
    addiu $v1, $s3, 0x28
    lw    $v0, 0($s6)            # the tail
    xori  $t3, $t3, 0x19
    sw    $v1, 0x50($s3)
    sw    $t3, 0x70($s3)
    sw    $zero, 0x74($s3)
    sw    $s3, 0($v0)
    lw    $v0, 0($s5)
    lw    $v1, 0x78($s3)
    lw    $v0, 0($v0)
    lhu   $v1, 0x80($s3)         # dead: the head loads v1 again
    lh    $t5, 0x82($s3)
    or    $t7, $t7, $t5
    sw    $t5, 0x7C($s3)         # the LH's half, its shadow as the load left it
    or    $t6, $t6, $a3
    sw    $zero, 0($v0)
    li    $t3, 255
    li    $t5, 1
    li    $s2, 25
    b     outer
    move  $a1, $zero

row_end:
    sw    $v0, 0($t8)
    sw    $v1, 4($t8)
    sw    $a0, 8($t8)
    sw    $a1, 12($t8)
    sw    $a2, 16($t8)
    sw    $a3, 20($t8)
    sw    $t3, 24($t8)
    sw    $t5, 28($t8)
    sw    $t6, 32($t8)
    sw    $t7, 36($t8)
    sw    $fp, 40($t8)
    sw    $s2, 44($t8)
    lw    $t1, 0x30($s3)
    lw    $t2, 0x38($s3)
    sw    $t1, 48($t8)
    sw    $t2, 52($t8)
    lw    $t1, 0x80($s3)
    lw    $t2, 0x60($s3)
    sw    $t1, 56($t8)
    sw    $t2, 60($t8)
    addiu $s7, $s7, 24
    bne   $s7, $s4, row
    addiu $t8, $t8, 64

    sw    $zero, 0x104($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the halves or the pointer changed; then the
# EPC ring.
handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the halves' registers logged, with their shadows
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 3
    addu  $k0, $k0, $k1
    sw    $v1, 0xC00($k0)
    sw    $t5, 0xC04($k0)
    lw    $k0, 0x104($k1)
    nop
    beqz  $k0, log
    addiu $k0, $k0, -1
    bnez  $k0, 5f
    addiu $k0, $k0, -1
    lw    $k0, 0x40($k1)         # 1: a precise half over the LHU's
    sw    $ra, 0x108($k1)
    jal   halves
    nop
    lui   $k1, 0x8011
    lw    $ra, 0x108($k1)
    b     log
    sh    $k0, 0x80($k1)
5:  bnez  $k0, 6f
    addiu $k0, $k0, -1
    lw    $k0, 0x40($k1)         # 2: the precise word over both halves
    sw    $ra, 0x108($k1)
    jal   halves
    nop
    lui   $k1, 0x8011
    lw    $ra, 0x108($k1)
    b     log
    sw    $k0, 0x80($k1)
6:  bnez  $k0, 7f
    nop
    lw    $k0, 0x30($k1)         # 3: the stored pointer one word back
    nop
    addiu $k0, $k0, -4
    b     log
    sw    $k0, 0x30($k1)
7:  lhu   $k0, 0x80($k1)         # 4: the halves anew, of no shadow
    nop
    xori  $k0, $k0, 0x8001
    sh    $k0, 0x80($k1)
    sh    $k0, 0x82($k1)
    epc_ring_handler log

# The handler's k0 made again of its halves apart (a shift's and a mask's),
# which leaves both halves precise in PGXP CPU mode; k1 and the words at
# 0x8011010C and 0x80110110 spent.
halves:
    lui   $k1, 0x8011
    sw    $k0, 0x10C($k1)
    srl   $k0, $k0, 16
    sll   $k0, $k0, 16
    sw    $k0, 0x110($k1)
    lw    $k0, 0x10C($k1)
    lui   $k1, 0
    ori   $k1, $k1, 0xFFFF
    and   $k0, $k0, $k1
    lui   $k1, 0x8011
    lw    $k1, 0x110($k1)
    jr    $ra
    or    $k0, $k0, $k1

    .balign 4
rows:                            # halves' word, t0, t2, precise, passes, switch
    .word 0x00000000, 0x00000000, 0x00000000, 0, 300, 0
    .word 0x8000FFFF, 0x2D563F42, 0x000009E9, 1, 300, 1
    .word 0x12345678, 0x0000FFFF, 0x7FFF0000, 1, 250, 2
    .word 0x7FFF8000, 0x80000001, 0x00000040, 0, 300, 3
    .word 0xFFFF0001, 0x00FF00FF, 0x12345678, 1, 250, 4
    .word 0x00010002, 0xFFFFFFFF, 0xFFFF8000, 0, 200, 4
rows_end:
