# A self-loop as C compilers leave one: a half kept in a global turned by
# an XORI and stored back, a 64-bit count of passes stepped down in two
# registers (SLTIU, ADDIU, SUBU) and a dead byte load, left where the
# count's low word meets an end no step writes. No word is stored back
# through a base, so the half alone is kept in memory. For each row of a
# table: the half's word and which half of it turns, flags, the end, and
# the count's two words as the loop begins (wrapping past 0 on some rows). Flags: 1 the half's word starts with precise
# halves; 2 the handler stores the half's word again with precise halves; 4
# the handler turns the half itself by an SH. Timer 2 interrupts land among
# the passes. The handler at 0x80000080 counts entries at 0x80000100, logs
# each EPC in a ring at 0x80000200 and the half's word in one at
# 0x80011200. The words are at 0x80010F30..0x80010F7F, the table at
# 0x80010C00, the results at 0x80011000.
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
    addiu $t2, $t0, 4 * 6 * 7
copy:                            # the table into RAM, where the rows read it
    lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t1)
    bne   $t0, $t2, copy
    addiu $t1, $t1, 4

    timer2_irq_start 0x2345

    sw    $zero, 0x3C($s6)
again:                           # the table three times over
    li    $s4, 7
    addiu $s5, $s6, -0x300
    addiu $s2, $s6, 0x100
row:
    lw    $t2, 0($s5)            # the half's word
    lw    $t3, 8($s5)            # the flags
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
1:  lw    $t5, 12($s5)           # the end
    sw    $t3, 0x30($s6)         # the handler's flags
    lw    $t4, 4($s5)            # the half: 0 or 2
    lw    $t0, 16($s5)           # the count's low word
    lw    $t2, 20($s5)           # and its high word
    addu  $s7, $s6, $t4
    sw    $t4, 0x38($s6)         # (kept for the handler)
turned:
    lhu   $v0, 0x50($s7)
    sltiu $s3, $t0, 1
    addiu $s8, $t0, -1
    subu  $s3, $t2, $s3
    xori  $v0, $v0, 0x6B0A
    lbu   $t0, 0x78($s6)         # dead: the move below takes its place
    move  $t2, $s3
    move  $t0, $s8
    bne   $t0, $t5, turned
    sh    $v0, 0x50($s7)
    sw    $t0, 0($s2)
    sw    $t2, 4($s2)
    lw    $t1, 0x50($s6)         # the half's word, its shadow with it
    lhu   $t5, 0x50($s7)
    sw    $t1, 8($s2)
    sw    $t5, 12($s2)
    sw    $v0, 16($s2)
    addiu $s2, $s2, 20
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 24
    lw    $s3, 0x3C($s6)
    nop
    addiu $s3, $s3, 1
    sw    $s3, 0x3C($s6)
    sltiu $s3, $s3, 3
    bne   $s3, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which also stores or turns the half as the row's
# flags ask.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    andi  $k0, $k0, 0xFC
    addu  $k0, $k0, $k1
    lw    $k1, 0x0F50($k1)       # the half's word as the loop left it
    nop
    sw    $k1, 0x1200($k0)
    lui   $k1, 0x8001
    lw    $k0, 0x0F30($k1)       # the flags
    nop
    andi  $k0, $k0, 4
    beq   $k0, $zero, 1f
    nop
    lw    $k0, 0x0F38($k1)       # the half's offset
    nop
    addu  $k1, $k1, $k0
    lhu   $k0, 0x0F50($k1)
    nop
    addiu $k0, $k0, 0x111
    sh    $k0, 0x0F50($k1)       # the half turned on
    lui   $k1, 0x8001
1:  lw    $k0, 0x0F30($k1)
    nop
    andi  $k0, $k0, 2
    beq   $k0, $zero, 1f
    lw    $k0, 0x0F50($k1)       # (delay slot) the half's word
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
1:  lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

# The rows: the half's word, its half (0 low, 2 high), flags, the end,
# the count's low and high words.
    .align 2
rows:
    .word 0x00000000, 0, 0, 0x00000000, 0x00000500, 0
    .word 0x7FF00000, 2, 1, 0xFFFFF000, 0x00000003, 1
    .word 0x0000FFF0, 0, 3, 0xFFFFF800, 0xFFFFFFFF, 0x7FFFFFFF
    .word 0x12348000, 2, 4, 0xFFFFF000, 0x00000000, 0
    .word 0xFFFFFFFF, 0, 5, 0x0000F400, 0x00010000, 0xFFFFFFFF
    .word 0x00017FFF, 2, 7, 0xFFFFFF00, 0x00000001, 0
    .word 0x00000010, 0, 1, 0x00000000, 0x00000003, 0x00000002
