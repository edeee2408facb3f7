# Timer 2 interrupts landing in a leaf called from a loop, as a C
# compiler's 64-bit division helper is: the leaf's loop of a few blocks
# (64 passes, its path turning with the count's bit 5 and with a compare of
# the remainder, a subtract taken where it lets it) shifts registers by the
# count and ORs them, their kinds as their values decide; its way out
# returns by JR to the caller's block after the JAL, which ORs and XORs the
# results into a word of its own before the next call. For each row of a
# table of seeds (no shadow, a precise one, sign bits, zero) forty calls
# run; each row's registers land at 0x80110100 on, eight words a row, the
# caller's words at 0x80110040 on. The handler logs each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra               # the calls below take ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s3, 0x8011            # data on a page of its own
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x48($s3)
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 3
    addu  $t1, $t1, $s5
    lw    $t7, 0($t1)            # the dividend's words
    lw    $t4, 4($t1)
    andi  $t2, $s4, 1
    beq   $t2, $zero, 1f
    sw    $t7, 0x40($s3)         # slot: the caller's word, no shadow
    lw    $t2, 0x48($s3)         # on odd rows, a precise shadow summed in
    addu  $t7, $t7, $t2
    sw    $t7, 0x40($s3)
1:  li    $s2, 40
    lui   $t1, 0x0001            # the divisor's words
    lui   $t3, 0x0F0F
    ori   $t3, $t3, 0x00F0
call:
    jal   leaf
    sw    $s2, 0x44($s3)         # slot
    or    $v0, $v0, $v1
    lw    $t7, 0x40($s3)
    xor   $t7, $t7, $v0
    sw    $t7, 0x40($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, call
    addu  $t4, $t4, $v1          # slot

    sll   $t1, $s4, 5
    addu  $t1, $t1, $s3
    sw    $v0, 0x100($t1)
    sw    $v1, 0x104($t1)
    sw    $a0, 0x108($t1)
    sw    $a2, 0x10C($t1)
    sw    $a3, 0x110($t1)
    sw    $t0, 0x114($t1)
    sw    $t4, 0x118($t1)
    sw    $t7, 0x11C($t1)
    addiu $s4, $s4, 1
    li    $t1, 8
    bne   $s4, $t1, row
    nop

    move  $ra, $s6
    timer2_irq_stop

# The leaf: 64 passes shifting the dividend (t7, t4) into the remainder
# (t0, v0), subtracting the divisor (t1, t3) where the compare lets it.
leaf:
    li    $v1, 63
    move  $v0, $zero
    move  $t0, $zero
    sll   $t6, $t7, 1
    li    $t5, -1
top:
    srl   $t2, $v0, 31
    sll   $a0, $t0, 1
    nor   $a3, $zero, $v1
    andi  $t0, $v1, 0x20
    srlv  $a2, $t4, $v1
    sllv  $a3, $t6, $a3
    or    $a0, $t2, $a0
    beq   $t0, $zero, low        # the path by the count's bit 5
    sll   $v0, $v0, 1            # slot
    srlv  $a2, $t7, $v1
mid:
    andi  $a2, $a2, 1
    sltu  $a3, $a0, $t1
    addiu $v1, $v1, -1
    or    $v0, $a2, $v0
    bne   $a3, $zero, next       # the path by the compare
    move  $t0, $a0               # slot
    subu  $a2, $v0, $t3
    sltu  $a3, $v0, $a2
    subu  $t2, $a0, $t1
    bne   $t1, $a0, take
    sltu  $t8, $v0, $t3          # slot
    beq   $t8, $zero, take
    nop
next:
    bne   $v1, $t5, top
    nop
done:
    jr    $ra
    move  $v1, $t0               # slot
take:
    move  $v0, $a2
    bne   $v1, $t5, top
    subu  $t0, $t2, $a3          # slot
    b     done
    nop
low:
    b     mid
    or    $a2, $a3, $a2          # slot

# The seeds: the dividend's words, a row each.
table:
    .word 0x00000000, 0x00000000
    .word 0x0000FFFF, 0x00010000
    .word 0x00008000, 0x7FFF0000
    .word 0xFFFF0000, 0x0000FFFF
    .word 0x12345678, 0x80000001
    .word 0x7FFFFFFF, 0x00000001
    .word 0xFFFFFFFF, 0xFFFF8000
    .word 0x00000040, 0x40000000

    handler_vector               # copied to 0x80000080

    epc_ring_handler
