# Endless self-loops as C compilers leave them around a flag kept in a
# byte: the byte loaded (LB or LBU), compared (XORI and SLTI, or ANDI and
# SLTIU) and the comparison ANDed into a register stored as a word through
# a pointer loaded from a word on every pass, a zero stored beside it, a
# count in a register stepped down and masked to 16 bits, ORed into
# another register; the branch asks a register the pass never writes. Only
# an interrupt leaves such a loop: the handler returns to `done` once the
# row's interrupts are spent. For each row of a table: the loop, the
# byte's word, the count's word (loaded as a half), flags, the interrupts
# before the loop is left, the ANDed register's first value, the ORed
# register's. Flags: 1 the count's word starts with precise halves; 2 the
# handler stores the byte's word again with precise halves on every fourth
# interrupt; 4 it steps the byte's word's every byte by one on every fourth
# interrupt (two past the others), which moves the comparison. Timer 2
# interrupts land among the passes. The handler at 0x80000080 counts
# entries at 0x80000100, logs each EPC in a ring at 0x80000200, the ANDed
# register in one at 0x80011100 and the count in one at 0x80011200. The
# pointer's word is at 0x80010F40 (it names 0x80010F80, where the loops
# store), the count's word at 0x80010F50, the byte's word at 0x80010F6C,
# the table at 0x80010C00, the results at 0x80011400.
    .set noreorder
    .include "psx.inc"
    .include "byte_word_turns.inc"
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
    addiu $t2, $t0, 4 * 8 * 8
copy:                            # the table into RAM, where the rows read it
    lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t1)
    bne   $t0, $t2, copy
    addiu $t1, $t1, 4
    la    $t0, done
    sw    $t0, 0x58($s6)         # where the handler leaves a loop
    addiu $t0, $s6, 0x80
    sw    $t0, 0x40($s6)         # the stores' pointer

    timer2_irq_start 0x2345

    li    $s3, 2
again:                           # the table twice over
    li    $s4, 8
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
    lw    $t4, 4($s5)            # the byte's word
    lw    $v1, 20($s5)           # the ANDed register
    sw    $t4, 0x6C($s6)
    lw    $t0, 24($s5)           # the ORed register
    lhu   $a0, 0x50($s6)         # the count
    sll   $t5, $t5, 2
    la    $t6, loops
    addu  $t6, $t6, $t5
    lw    $t6, 0($t6)
    addiu $t5, $s6, 0x6C
    move  $s7, $s6
    li    $t4, 1                 # the branch's register
    jr    $t6
    move  $v0, $zero

flag_lb:
    lb    $v0, 0($t5)
    addiu $t1, $a0, -1
    xori  $v0, $v0, 0x7
    slti  $v0, $v0, 7
    and   $v1, $v1, $v0
    lw    $v0, 0x40($s7)
    or    $t0, $t0, $a0
    sw    $v1, 0($v0)
    sw    $zero, 4($v0)
    bne   $t4, $zero, flag_lb
    andi  $a0, $t1, 0xFFFF

flag_lbu:
    lbu   $v0, 1($t5)
    addiu $t1, $a0, -3
    andi  $v0, $v0, 0xF0
    sltiu $v0, $v0, 0x80
    and   $v1, $v1, $v0
    lw    $v0, 0x40($s7)
    or    $t0, $t0, $a0
    sw    $zero, 4($v0)
    sw    $v1, 0($v0)
    bne   $t4, $zero, flag_lbu
    andi  $a0, $t1, 0xFFFF

done:
    sw    $v1, 0($s2)            # the loop's registers, their shadows with them
    sw    $a0, 4($s2)
    sw    $t0, 8($s2)
    sw    $t1, 12($s2)
    lw    $t2, 0x80($s6)         # the stored words', theirs with them
    lw    $t3, 0x84($s6)
    sw    $v0, 16($s2)
    sw    $t2, 20($s2)
    sw    $t3, 24($s2)
    addiu $s2, $s2, 32
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 32
    addiu $s3, $s3, -1
    bne   $s3, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which also logs the ANDed register and the count,
# counts the interrupts down to the loop's end and stores the byte's word
# again as the row's flags ask.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    andi  $k0, $k0, 0xFC
    addu  $k0, $k0, $k1
    sw    $v1, 0x1100($k0)       # the ANDed register as the loop held it
    sw    $a0, 0x1200($k0)       # the count
    byte_word_turns

# The loops by index: 0 the LB's, 1 the LBU's.
    .align 2
loops:
    .word flag_lb, flag_lbu

# The rows: the loop, the byte's word, the count's word, flags, the
# interrupts before the loop is left, the ANDed register, the ORed one (one
# word unused).
rows:
    .word 0, 0x000000FF, 0x00000003, 0, 9, 1, 0, 0
    .word 0, 0x00000006, 0x7FFF0004, 7, 11, 1, 0x10000, 0
    .word 0, 0x123456FE, 0x00010005, 5, 12, 1, 0, 0
    .word 0, 0x00000007, 0x00000006, 2, 10, 0xFFFFFFFF, 0x80000000, 0
    .word 1, 0x00007F00, 0x00000003, 4, 9, 1, 0, 0
    .word 1, 0x00017E00, 0xFFFF0001, 7, 12, 1, 0x00F0, 0
    .word 1, 0x7FFF8012, 0x00000010, 3, 10, 3, 0, 0
    .word 0, 0x00000000, 0x0000FFF9, 6, 11, 1, 0, 0
