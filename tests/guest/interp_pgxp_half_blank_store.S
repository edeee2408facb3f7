# Timer 2 interrupts landing in loops that load back halves an SH of no
# precise half just stored (CPU mode): a self-loop counting a half in
# memory that clears another with SH of $zero and loads it back, and
# stores a loaded half again (of a word of no shadow or of precise halves)
# and loads that back; then legs as C
# compilers leave a volatile 16-bit index: the index cleared, tested, and
# an inner loop over it storing two words through a base it moves, the
# index counted up, stored, loaded and tested again, inside a count of
# ten. For each row of a table (which half of the words, the source word
# of precise halves or not, the outer passes, what the handler does) the
# loops run while the handler, by the row's switch at 0x80110104, does
# nothing (0), stores a word of precise halves over the source (1) or
# stores the source anew of no shadow (2). Each row's registers land at
# 0x80110800 on, eight words a row; the loops' words are at 0x80110020 on,
# the inner loop's table at 0x80110400. The handler then logs each EPC as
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

    lui   $s3, 0x8011            # the loops' words, on a page of their own
    sw    $zero, 0x104($s3)      # the handler's switch: none until the first row
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    la    $s7, rows
    la    $s6, rows_end
    addiu $t8, $s3, 0x800        # each row's registers
    addiu $a3, $s3, 0x400        # the inner loop's table
    timer2_irq_start 4001

row:
    lw    $t2, 0($s7)            # the half: 0 or 2
    lw    $t5, 4($s7)            # 1: the source word of precise halves
    lw    $s4, 8($s7)            # the outer passes
    lw    $t6, 12($s7)           # the handler's switch
    addu  $a0, $s3, $t2
    lui   $t1, 0x8765
    ori   $t1, $t1, 0x4321
    beqz  $t5, 1f
    sw    $t1, 0x28($s3)         # (delay slot) the source of no shadow
    lw    $t1, 0x40($s3)
    nop
    sw    $t1, 0x28($s3)
1:  sw    $t6, 0x104($s3)
    li    $v1, 3000

loop:
    sh    $zero, 0x20($a0)       # the half cleared
    lhu   $v0, 0x20($a0)         # and loaded back
    lhu   $t3, 0x24($a0)         # a 16-bit count
    lhu   $t1, 0x28($a0)
    addiu $t3, $t3, 1
    andi  $t3, $t3, 0xFFFF
    sh    $t3, 0x24($a0)
    sh    $t1, 0x2C($a0)         # stored again, precise only where it was
    lhu   $t2, 0x2C($a0)
    addiu $v1, $v1, -1
    bnez  $v1, loop
    addu  $t9, $t9, $v0

    lui   $a1, 0xF3B0
    ori   $a1, $a1, 0x6D9E
    li    $t4, 0x3EF9
    li    $t3, 10
    move  $t0, $zero
leg_clear:
    sh    $zero, 0x30($a0)       # the index cleared
    lhu   $v0, 0x30($a0)
    nop
    andi  $v0, $v0, 0xFFFF
    sltiu $v0, $v0, 2
    beqz  $v0, leg_next
    sll   $a2, $t0, 1
leg_inner:
    lhu   $v0, 0x30($a0)
    nop
    andi  $v0, $v0, 0xFFFF
    addu  $v0, $a2, $v0
    sll   $v0, $v0, 3
    addu  $v0, $a3, $v0
    sw    $a1, 0($v0)
    sw    $t4, 4($v0)
    lhu   $v0, 0x30($a0)
    nop
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0x30($a0)
    lhu   $v0, 0x30($a0)
    nop
    andi  $v0, $v0, 0xFFFF
    sltiu $v0, $v0, 2
    bnez  $v0, leg_inner
    nop
leg_next:
    addiu $t0, $t0, 1
    bne   $t0, $t3, leg_clear
    nop
    addiu $s4, $s4, -1
    bnez  $s4, leg_clear
    move  $t0, $zero

    sw    $v0, 0($t8)
    sw    $t1, 4($t8)
    sw    $t2, 8($t8)
    sw    $t9, 12($t8)
    lw    $t1, 0x2C($s3)
    nop
    sw    $t1, 16($t8)
    lhu   $t1, 0x30($a0)
    nop
    sw    $t1, 20($t8)
    sh    $v0, 24($t8)
    sh    $t2, 26($t8)
    addiu $s7, $s7, 16
    bne   $s7, $s6, row
    addiu $t8, $t8, 32

    sw    $zero, 0x104($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the source word changed; then the EPC ring.
handler:
    lui   $k1, 0x8011
    lw    $k0, 0x104($k1)
    nop
    beqz  $k0, log
    addiu $k0, $k0, -1
    bnez  $k0, 5f
    nop
    lw    $k0, 0x40($k1)         # 1: a precise word over the source
    b     log
    sw    $k0, 0x28($k1)
5:  lw    $k0, 0x28($k1)         # 2: the source anew, of no shadow
    nop
    xori  $k0, $k0, 0x0100
    xori  $k0, $k0, 0x0100
    sw    $k0, 0x28($k1)
    epc_ring_handler log

    .balign 4
rows:                            # half, precise source, outer passes, switch
    .word 0, 0, 60, 0
    .word 2, 0, 60, 0
    .word 0, 1, 60, 0
    .word 2, 1, 60, 0
    .word 0, 0, 80, 1
    .word 2, 1, 80, 2
    .word 0, 1, 80, 2
rows_end:
