# Self-loops as C compilers leave an endless loop counting in a global: a
# word, a half or a byte loaded, stepped and stored back to the same address
# on every pass (the half masked to 16 bits, the byte to 8, or a byte masked
# by a register, stepped down by 3 and masked again), nothing else in the
# pass. Only an interrupt leaves such a loop: the handler returns to `done`
# once the row's interrupts are spent. Beside them, a half counted the same
# way up to a mark, where the loop leaves of itself: its last pass's SH is
# the store `done` reads the word of (the count's half precise on most of
# its rows, a kind that store must keep). For each row of a table: the loop,
# the count's offset in its word, the word it starts from (near a wrap of
# the width on most rows), flags, the interrupts before the loop is left and
# the byte loop's mask or the half's mark. Flags: 1 the count's word starts
# with precise halves; 2 the handler stores the word again with precise
# halves on every fourth interrupt; 4 it steps the word's every byte by one
# on every fourth interrupt (two past the others). Timer 2 interrupts land
# among the passes. The handler at 0x80000080 counts entries at 0x80000100,
# logs each EPC in a ring at 0x80000200, the loop's register in one at
# 0x80011100 and the count's word in one at 0x80011200. The count's word is
# at 0x80010F50, the table at 0x80010C00, the results at 0x80011400.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8001
    ori   $s6, $s6, 0x0F00
    la    $t0, rows
    addiu $t1, $s6, -0x300
    addiu $t2, $t0, 4 * 8 * 14
copy:                            # the table into RAM, where the rows read it
    lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t1)
    bne   $t0, $t2, copy
    addiu $t1, $t1, 4
    la    $t0, done
    sw    $t0, 0x58($s6)         # where the handler leaves a loop

    timer2_irq_start 0x2345

    li    $s3, 2
again:                           # the table twice over
    li    $s4, 14
    addiu $s5, $s6, -0x300
    addiu $s2, $s6, 0x500
row:
    lw    $t2, 8($s5)            # the count's word
    lw    $t3, 12($s5)           # the flags
    andi  $t4, $t3, 1
    beq   $t4, $zero, 1f
    sw    $t2, 0x50($s6)         # (delay slot) of no shadow
    srl   $t4, $t2, 16
    sll   $t4, $t4, 16
    lui   $t5, 0
    ori   $t5, $t5, 0xFFFF
    and   $t5, $t2, $t5
    or    $t4, $t4, $t5          # the same value, both halves precise
    sw    $t4, 0x50($s6)
1:  sw    $t3, 0x30($s6)         # the handler's flags
    lw    $t4, 16($s5)
    lw    $t5, 0($s5)            # the loop
    sw    $t4, 0x34($s6)         # the interrupts before it is left
    lw    $t4, 4($s5)            # the count's offset
    lw    $v1, 20($s5)           # the byte loop's mask
    sll   $t5, $t5, 2
    la    $t6, loops
    addu  $t6, $t6, $t5
    lw    $t6, 0($t6)
    addu  $s7, $s6, $t4
    jr    $t6
    move  $v0, $zero

count_word:
    lw    $v0, 0x50($s7)
    nop
    addiu $v0, $v0, 1
    sw    $v0, 0x50($s7)
    b     count_word
    nop

count_half:
    lhu   $v0, 0x50($s7)
    nop
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0x50($s7)
    b     count_half
    nop

count_byte:
    lbu   $v0, 0x50($s7)
    nop
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFF
    sb    $v0, 0x50($s7)
    b     count_byte
    nop

count_masked:
    lbu   $v0, 0x50($s7)
    nop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    b     count_masked
    sb    $v0, 0x50($s7)

count_half_to:                   # (left at the mark, its interrupts unspent)
    lhu   $v0, 0x50($s7)
    nop
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    bne   $v0, $v1, count_half_to
    sh    $v0, 0x50($s7)

done:
    sw    $v0, 0($s2)            # the loop's register, its shadow with it
    lw    $t1, 0x50($s6)         # the count's word, its shadow with it
    lbu   $t2, 0x50($s7)
    lhu   $t3, 0x50($s6)
    sw    $t1, 4($s2)
    sw    $t2, 8($s2)
    sw    $t3, 12($s2)
    addiu $s2, $s2, 16
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 32
    addiu $s3, $s3, -1
    bne   $s3, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which also logs the loop's register and the
# count's word, counts the interrupts down to the loop's end and stores the
# count's word again as the row's flags ask.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    andi  $k0, $k0, 0xFC
    addu  $k0, $k0, $k1
    sw    $v0, 0x1100($k0)       # the loop's register as it held it
    lw    $k1, 0x0F50($k1)       # the count's word as the loop left it
    nop
    sw    $k1, 0x1200($k0)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8001
    andi  $k0, $k0, 3
    bne   $k0, $zero, 2f
    nop
    lw    $k0, 0x0F30($k1)       # the flags
    nop
    andi  $k0, $k0, 2
    beq   $k0, $zero, 2f
    lw    $k0, 0x0F50($k1)       # (delay slot) the count's word
    nop
    srl   $k0, $k0, 16
    lui   $k1, 0
    or    $k1, $k1, $k0
    sll   $k1, $k1, 16           # its high half, precise
    lui   $k0, 0x8001
    lhu   $k0, 0x0F50($k0)
    nop
    or    $k0, $k0, $k1
    lui   $k1, 0x8001
    sw    $k0, 0x0F50($k1)
2:  lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8001
    andi  $k0, $k0, 3
    xori  $k0, $k0, 2
    bne   $k0, $zero, 3f
    nop
    lw    $k0, 0x0F30($k1)
    nop
    andi  $k0, $k0, 4
    beq   $k0, $zero, 3f
    lw    $k0, 0x0F50($k1)       # (delay slot)
    lui   $k1, 0x0101
    ori   $k1, $k1, 0x0101
    addu  $k0, $k0, $k1          # every byte stepped
    lui   $k1, 0x8001
    sw    $k0, 0x0F50($k1)
3:  lw    $k0, 0x0F34($k1)       # the interrupts left
    nop
    addiu $k0, $k0, -1
    sw    $k0, 0x0F34($k1)
    lui   $k1, 0x1F80
    bne   $k0, $zero, 4f         # (left once, as the count reaches 0)
    addiu $k0, $zero, -65        # (delay slot) acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    lui   $k1, 0x8001
    lw    $k0, 0x0F58($k1)       # the loop left
    nop
    jr    $k0
    rfe
4:  sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

# The loops by index: 0 the word, 1 the half, 2 the byte, 3 the masked byte,
# 4 the half up to its mark.
    .align 2
loops:
    .word count_word, count_half, count_byte, count_masked, count_half_to

# The rows: the loop, the count's offset, the count's word, flags, the
# interrupts before the loop is left, the masked byte loop's mask or the
# half's mark (two words unused).
rows:
    .word 0, 0, 0x7FFFF000, 0, 9, 0, 0, 0
    .word 0, 0, 0xFFFFF800, 7, 11, 0, 0, 0
    .word 1, 0, 0x00007F00, 0, 9, 0, 0, 0
    .word 1, 2, 0xFF00FFF0, 1, 12, 0, 0, 0
    .word 1, 0, 0x1234FE00, 6, 12, 0, 0, 0
    .word 1, 2, 0x7FF01234, 7, 10, 0, 0, 0
    .word 2, 0, 0x000000F0, 0, 8, 0, 0, 0
    .word 2, 3, 0x7F000000, 7, 11, 0, 0, 0
    .word 3, 0, 0x00000005, 6, 10, 0xFF, 0, 0
    .word 3, 1, 0x0000FE00, 1, 9, 0x7E, 0, 0
    .word 4, 0, 0x43210040, 1, 1000, 0x6000, 0, 0
    .word 4, 2, 0x0F00ABCD, 1, 1000, 0x2F00, 0, 0
    .word 4, 2, 0x7FF01234, 3, 1000, 0x9000, 0, 0
    .word 4, 0, 0x00001000, 0, 1000, 0x3000, 0, 0
