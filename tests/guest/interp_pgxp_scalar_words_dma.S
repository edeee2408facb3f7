# The self-loops of interp_pgxp_scalar_words_turned, whose rows turn no
# word: the handler stores the copied word again of the kind it held and
# keeps the pointer, but from a row's last interrupt on its ordering table
# clear of one word (every interrupt has one, before the last onto
# 0x80010F9C) lands on the word the loop copies (0x80010F70, or the one
# the pointer names): the word's shadow is dropped between two runs of the
# loop whose registers and pointers' words are as they were, and the loop
# leaves four passes on, as there. The clear's words: 0x80010FA0 (before
# the last), 0x80010FA4 (from it on), 0x80010FA8 (the one taken).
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
    addiu $t2, $t0, 4 * 8 * 6
copy:                            # the table into RAM, where the rows read it
    lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t1)
    bne   $t0, $t2, copy
    addiu $t1, $t1, 4
    addiu $t0, $s6, 0x78
    sw    $t0, 0x60($s6)         # the pointer's values, alike in kind
    addiu $t0, $s6, 0x7C
    sw    $t0, 0x64($s6)
    lui   $t0, 0x0001
    ori   $t0, $t0, 0x0F9C       # the clear's word before the last interrupt
    sw    $t0, 0xA0($s6)
    lw    $t0, 0x10F0($s0)
    lui   $t1, 0x0800            # the ordering table's channel on
    or    $t0, $t0, $t1
    sw    $t0, 0x10F0($s0)

    timer2_irq_start 0x0280

    li    $s3, 2
again:                           # the table twice over
    li    $s4, 6
    addiu $s5, $s6, -0x300
    addiu $s2, $s6, 0x500
row:
    lw    $t3, 4($s5)            # the flags
    lw    $t4, 8($s5)
    sw    $t3, 0x30($s6)         # the handler's flags
    sw    $t4, 0x34($s6)         # the interrupts before its last
    lw    $t2, 12($s5)
    lw    $t3, 16($s5)           # the word of no shadow
    sw    $t2, 0x50($s6)         # the count
    sw    $t3, 0x78($s6)
    sw    $t3, 0x9C($s6)
    lw    $t2, 20($s5)
    nop
    srl   $t4, $t2, 16
    sll   $t4, $t4, 16
    lui   $t5, 0
    ori   $t5, $t5, 0xFFFF
    and   $t5, $t2, $t5
    or    $t4, $t4, $t5          # the same value, both halves precise
    sw    $t4, 0x7C($s6)
    lw    $t3, 4($s5)            # flag 4: the words start of no shadow
    nop
    andi  $t0, $t3, 4
    xori  $t0, $t0, 4
    addu  $t1, $t0, $s6          # the start's word and pointer, by its offset
    xori  $t0, $t0, 4
    addu  $t2, $t0, $s6          # the turn's
    andi  $t0, $t3, 1
    bne   $t0, $zero, 1f
    nop
    move  $t2, $t1               # (no turn of the word asked)
1:  lw    $t4, 0x78($t1)
    lw    $t5, 0x78($t2)
    sw    $t4, 0x70($s6)         # the copied word
    sw    $t4, 0x80($s6)         # the handler's, before the last interrupt
    sw    $t5, 0x84($s6)         # and at it
    andi  $t0, $t3, 4
    xori  $t0, $t0, 4
    addu  $t1, $t0, $s6
    xori  $t0, $t0, 4
    addu  $t2, $t0, $s6
    andi  $t0, $t3, 2
    bne   $t0, $zero, 2f
    nop
    move  $t2, $t1
2:  lw    $t4, 0x60($t1)
    lw    $t5, 0x60($t2)
    sw    $t4, 0x4C($s6)         # the pointer, to a word of the start's kind
    sw    $t4, 0x88($s6)
    sw    $t5, 0x8C($s6)
    lw    $t0, 0($s5)            # the clear's word from the last on: the copied one
    addiu $t5, $s6, 0x70
    beq   $t0, $zero, 5f
    nop
    move  $t5, $t4               # (through the pointer: the word it names)
5:  sll   $t5, $t5, 3
    srl   $t5, $t5, 3
    sw    $t5, 0xA4($s6)
    lw    $t0, 24($s5)           # the loop's go-on words, 7
    lw    $t5, 28($s5)           # its end, 5, of the same kind
    sw    $t0, 0x68($s6)
    sw    $t0, 0x6C($s6)
    sw    $t0, 0x54($s6)
    sw    $t0, 0x58($s6)
    sw    $t0, 0x5C($s6)
    sw    $t0, 0x90($s6)
    sw    $t5, 0x94($s6)
    lw    $t5, 0($s5)            # the loop
    nop
    sll   $t5, $t5, 2
    la    $t6, loops
    addu  $t6, $t6, $t5
    lw    $t6, 0($t6)
    move  $s7, $s6
    move  $a2, $zero
    move  $a3, $zero
    move  $v1, $zero
    move  $t7, $zero
    li    $t4, 1                 # the branch's register
    li    $t9, 5                 # the value it leaves at
    jr    $t6
    nop

copy_own:
    lw    $v1, 0x50($s7)         # the count's word
    lw    $a2, 0x70($s7)         # the copied word, by the base register
    addiu $v1, $v1, -1
    andi  $v1, $v1, 0xFFFF
    sw    $a2, 0x74($s7)
    lui   $a2, 0x1234            # its register set again: no kind of the word's left
    lw    $t4, 0x68($s7)         # whether to go on past this pass
    lw    $t5, 0x6C($s7)         # the words it comes from, a pass on each
    addiu $t7, $t7, 1            # a count of passes in a register alone
    sw    $t5, 0x68($s7)
    lw    $t5, 0x54($s7)
    sw    $t5, 0x6C($s7)
    lw    $t5, 0x58($s7)
    sw    $t5, 0x54($s7)
    lw    $t5, 0x5C($s7)         # the handler's
    sw    $t5, 0x58($s7)
    bne   $t4, $t9, copy_own
    sw    $v1, 0x50($s7)         # (delay slot) the count back
    b     done
    nop

copy_pointed:
    lw    $v1, 0x50($s7)
    lw    $a3, 0x4C($s7)         # the pointer's word
    addiu $v1, $v1, -1
    lw    $a2, 0($a3)            # the copied word, through it
    andi  $v1, $v1, 0xFFFF
    sw    $a2, 0x74($s7)
    lui   $a2, 0x1234
    lw    $t4, 0x68($s7)
    lw    $t5, 0x6C($s7)
    addiu $t7, $t7, 1
    sw    $t5, 0x68($s7)
    lw    $t5, 0x54($s7)
    sw    $t5, 0x6C($s7)
    lw    $t5, 0x58($s7)
    sw    $t5, 0x54($s7)
    lw    $t5, 0x5C($s7)
    sw    $t5, 0x58($s7)
    bne   $t4, $t9, copy_pointed
    sw    $v1, 0x50($s7)

done:
    sw    $a2, 0($s2)            # the loop's registers, their shadows with them
    sw    $a3, 4($s2)
    sw    $v1, 8($s2)
    sw    $t7, 24($s2)
    lw    $t2, 0x70($s6)         # the words', theirs with them
    lw    $t3, 0x74($s6)
    lw    $t4, 0x50($s6)
    sw    $t2, 12($s2)
    sw    $t3, 16($s2)
    sw    $t4, 20($s2)
    addiu $s2, $s2, 32
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 32
    addiu $s3, $s3, -1
    bne   $s3, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler's store at `at` (0x80010000 +) of the word at `pick`, or of the
# one 4 past it from the row's last interrupt on; k0 at 0x80010000 on entry.
    .macro by_last pick, at
    lw    $k0, 0x0F34($k0)
    nop
    slti  $k0, $k0, 1
    sll   $k0, $k0, 2
    lui   $k1, 0x8001
    addu  $k0, $k0, $k1
    lw    $k1, \pick($k0)
    nop
    lui   $k0, 0x8001
    sw    $k1, \at($k0)
    .endm

# The EPC ring's handler, which also logs the copy's register, the copy and
# the count, stores the copied word and the pointer's word again as the
# row's flags ask, and counts the interrupts down to the loop's end.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    andi  $k0, $k0, 0x3FC
    addu  $k0, $k0, $k1
    lw    $k1, 0x0F74($k1)       # the copy, by interrupt
    nop
    sw    $k1, 0x1800($k0)
    lui   $k1, 0x8001
    andi  $k0, $k0, 0xFC
    addu  $k0, $k0, $k1
    sw    $a2, 0x1100($k0)       # the copy's register as the loop held it
    sw    $v1, 0x1300($k0)       # the count
    sw    $t7, 0x1200($k0)       # the passes
    lw    $k0, 0x0F34($k1)       # the interrupts left
    nop
    addiu $k0, $k0, -1
    sw    $k0, 0x0F34($k1)
    slti  $k0, $k0, 1
    sll   $k0, $k0, 2            # 4 from the last on, else 0: the same steps either way
    addu  $k0, $k0, $k1
    lw    $k1, 0x0F80($k0)
    lui   $k0, 0x8001
    sw    $k1, 0x0F70($k0)       # the copied word again
    by_last 0x0F88, 0x0F4C       # the pointer again
    by_last 0x0F90, 0x0F5C       # the loop's end, four passes on
    by_last 0x0FA0, 0x0FA8       # the clear's word: the copied one from the last on
    lui   $k1, 0x8001
    lw    $k0, 0x0FA8($k1)
    lui   $k1, 0x1F80
    sw    $k0, 0x10E0($k1)       # an ordering table's clear of one word
    addiu $k0, $zero, 1
    sw    $k0, 0x10E4($k1)
    lui   $k0, 0x1100
    ori   $k0, $k0, 2
    sw    $k0, 0x10E8($k1)
3:  lw    $k0, 0x10E8($k1)
    nop
    srl   $k0, $k0, 24
    andi  $k0, $k0, 1
    bne   $k0, $zero, 3b
    nop
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

# The loops by index: 0 the one that copies a word by its own base, 1 the
# one that copies it through a pointer.
    .align 2
loops:
    .word copy_own, copy_pointed

# The rows: the loop, flags, the interrupts before its last, the count's
# first value, the word of no shadow, the one of both halves precise, the
# go-on value, the end's.
rows:
    .word 0, 0, 12, 0x0000FFF0, 0x00012345, 0x7FFF8001, 7, 5
    .word 1, 0, 12, 0x00008000, 0x00012345, 0x7FFF8001, 7, 5
    .word 0, 0, 9, 0x00000100, 0xFFFF0000, 0x00000003, 7, 5
    .word 1, 4, 10, 0x0000FFFF, 0x80000001, 0x12340000, 7, 5
    .word 0, 0, 11, 0x00001000, 0x00000000, 0xFFFFFFFF, 7, 5
    .word 1, 4, 11, 0x00004000, 0x00007FFF, 0x0000FFFF, 7, 5
