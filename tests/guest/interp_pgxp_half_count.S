# A self-loop as C compilers leave one around a 16-bit count kept in a
# global: the count's half loaded, stepped, masked to 16 bits and stored
# back, a word zeroed, a dead load, a word reached through two pointers
# masked in place, and the loop's switch read through a base kept on the
# stack beside a count of passes. For each row of a table: the count's
# word and which half of it counts (wrapping past 0x7FFF and 0xFFFF on
# some rows), the word masked, the passes, the interrupts before the
# handler sets the switch (most rows end on their passes, from a run of
# them), and flags: 1 the count's word starts with precise halves; 2 the
# handler stores the count's word again with precise halves; 4 the inner
# pointer is stored with precise halves (else of none); 8 the handler
# stores the stack's base and the inner pointer again of no shadow. Timer
# 2 interrupts land among the passes. The handler at 0x80000080 counts
# entries at 0x80000100, logs each EPC in a ring at 0x80000200, the inner
# pointer's register in one at 0x80011100 and the count's word in one at
# 0x80011200. The words are at 0x80010F30..0x80010F7F, the stack's base at
# 0x80010E24, the table at 0x80010C00, the results at 0x80011000.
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
    addiu $sp, $s6, -0x100       # the frame the switch's base is kept in
    sw    $s6, 36($sp)
    addiu $t1, $s6, 0x44
    sw    $t1, 0x48($s6)         # the outer pointer, to the inner one
    la    $t0, rows
    addiu $t1, $s6, -0x300
    addiu $t2, $t0, 4 * 8 * 7
copy:                            # the table into RAM, where the rows read it
    lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t1)
    bne   $t0, $t2, copy
    addiu $t1, $t1, 4

    timer2_irq_start 0x2345

    li    $s3, 4
again:                           # the table four times over
    li    $s4, 7
    addiu $s5, $s6, -0x300
    addiu $s2, $s6, 0x100
row:
    lw    $t2, 0($s5)            # the count's word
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
1:  lw    $t4, 20($s5)           # the inner pointer, of no shadow
    andi  $t5, $t3, 4
    sw    $t4, 0x3C($s6)         # (kept for the handler)
    beq   $t5, $zero, 1f
    nop
    addiu $t4, $s6, 0x40         # the same, of precise halves
1:  sw    $t4, 0x44($s6)
    lw    $t4, 24($s5)
    sw    $t3, 0x30($s6)         # the handler's flags
    sw    $t4, 0x38($s6)         # the stack's base again, of no shadow
    lw    $t4, 12($s5)
    lw    $t5, 16($s5)
    sw    $t4, 0x34($s6)         # the interrupts before the switch
    sw    $t5, 0x40($s6)         # the word masked
    sw    $zero, 0x5C($s6)       # the switch off
    li    $t4, -1
    sw    $t4, 0x60($s6)
    lw    $t9, 28($s5)           # the passes
    lw    $t4, 4($s5)            # the count's half: 0 or 2
    lui   $a1, 0x8001
    addu  $s7, $s6, $t4
    move  $s8, $s6
    move  $a0, $s6
counted:
    lhu   $v0, 0x50($s7)
    sw    $zero, 0x0F60($a1)
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0x50($s7)
    lw    $v0, 0x70($s8)         # dead
    lw    $v0, 0x48($a0)
    nop
    lw    $v1, 0($v0)
    nop
    lw    $v0, 0($v1)
    nop
    andi  $v0, $v0, 0xFD
    sw    $v0, 0($v1)
    lw    $v0, 36($sp)
    nop
    lw    $v0, 0x5C($v0)
    addiu $t9, $t9, -1
    slti  $v0, $v0, 1            # the switch off
    sltu  $t8, $zero, $t9        # and passes left
    and   $v0, $v0, $t8
    bne   $v0, $zero, counted
    nop
    sw    $v0, 0($s2)
    sw    $v1, 4($s2)
    lw    $t1, 0x50($s6)         # the count's word, its shadow with it
    lhu   $t2, 0x50($s7)
    sw    $t1, 8($s2)
    sw    $t2, 12($s2)
    lw    $t1, 0x40($s6)
    sw    $s6, 36($sp)           # the stack's base of precise halves again
    sw    $t1, 16($s2)
    addiu $s2, $s2, 20
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 32
    addiu $s3, $s3, -1
    bne   $s3, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which also counts the interrupts down to the
# switch and stores the count's word and the stack's base again as the
# row's flags ask.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    andi  $k0, $k0, 0xFC
    addu  $k0, $k0, $k1
    sw    $v1, 0x1100($k0)       # the inner pointer as the loop held it, its shadow with it
    lw    $k1, 0x0F50($k1)       # the count's word as the loop left it
    nop
    sw    $k1, 0x1200($k0)
    lui   $k1, 0x8001
    lw    $k0, 0x0F34($k1)       # the interrupts left
    nop
    addiu $k0, $k0, -1
    bgtz  $k0, 1f
    sw    $k0, 0x0F34($k1)       # (delay slot)
    li    $k0, 1
    sw    $k0, 0x0F5C($k1)       # the switch on
1:  lw    $k0, 0x0F30($k1)       # the flags
    nop
    andi  $k0, $k0, 8
    beq   $k0, $zero, 1f
    nop
    lw    $k0, 0x0F38($k1)
    nop
    sw    $k0, 0x0E24($k1)       # the stack's base, of no shadow
    lw    $k0, 0x0F3C($k1)
    nop
    sw    $k0, 0x0F44($k1)       # and the inner pointer
1:  lw    $k0, 0x0F30($k1)
    nop
    andi  $k0, $k0, 2
    beq   $k0, $zero, 1f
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
1:  lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

# The rows: the count's word, its half (0 low, 2 high), flags, interrupts
# before the switch, the word masked, the inner pointer, the stack's base
# and the passes (most rows end on these, from a run of passes).
    .align 2
rows:
    .word 0x00000000, 0, 0, 3, 0x12345678, 0x80010F40, 0x80010F00, 700
    .word 0x7FF00000, 2, 1, 9, 0xFFFFFFFF, 0x80010F40, 0x80010F00, 2500
    .word 0x0000FFF0, 0, 6, 9, 0x80008000, 0x80010F40, 0x80010F00, 700
    .word 0x12348000, 2, 11, 9, 0x00FF00FF, 0x80010F40, 0x80010F00, 900
    .word 0xFFFFFFFF, 0, 12, 9, 0x0000FFFD, 0x80010F40, 0x80010F00, 1700
    .word 0x00017FFF, 2, 5, 9, 0x7FFF7FFF, 0x80010F40, 0x80010F00, 1200
    .word 0x00000010, 0, 4, 2, 0x000000FF, 0x80010F40, 0x80010F00, 3000
