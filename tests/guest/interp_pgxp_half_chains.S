# Endless self-loops as C compilers leave them around a global reached
# through pointers: three LWs walk a chain of pointers to a half, loaded
# (LHU or LH), sign-extended by a shift pair and compared (SLTI), the
# comparison stored as a word; an SH of zero to a word beside it; a count
# in another word loaded, stepped down by 7, masked to 16 bits and stored
# back on every pass. Only an interrupt leaves such a loop: the handler
# returns to `done` once the row's interrupts are spent. For each row of a
# table: the loop, the half's word, the count's word (near a wrap of 16
# bits on most rows), flags, the interrupts before the loop is left. Flags:
# 1 the count's word starts with precise halves; 2 the handler stores the
# half's word again with precise halves on every fourth interrupt; 4 it
# steps the half's every byte by one on every fourth interrupt (two past
# the others), which moves the comparison. Timer 2 interrupts land among
# the passes. The handler at 0x80000080 counts entries at 0x80000100, logs
# each EPC in a ring at 0x80000200, the loop's register in one at
# 0x80011100 and the count's word in one at 0x80011200. The count's word is
# at 0x80010F50, the chain's pointers at 0x80010F60, 0x80010F64 and
# 0x80010F68, the half's word at 0x80010F6C, the zeroed half's word at
# 0x80010F48, the comparison's at 0x80010F4C, the table at 0x80010C00, the
# results at 0x80011400.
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
    addiu $t2, $t0, 4 * 8 * 8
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
    lw    $t4, 4($s5)            # the half's word
    addiu $t6, $s6, 0x64
    sw    $t4, 0x6C($s6)
    sw    $t6, 0x60($s6)         # the chain
    addiu $t6, $s6, 0x68
    sw    $t6, 0x64($s6)
    addiu $t6, $s6, 0x6C
    sw    $t6, 0x68($s6)
    lui   $t6, 0x5A5A
    sw    $t6, 0x48($s6)
    sll   $t5, $t5, 2
    la    $t6, loops
    addu  $t6, $t6, $t5
    lw    $t6, 0($t6)
    move  $s7, $s6
    jr    $t6
    move  $v0, $zero

chain_lhu:
    lw    $v0, 0x60($s7)
    nop
    lw    $v0, 0($v0)
    nop
    lw    $v0, 0($v0)
    nop
    lhu   $v0, 0($v0)
    sh    $zero, 0x48($s7)
    sll   $v0, $v0, 16
    sra   $v0, $v0, 16
    slti  $v0, $v0, 1
    sw    $v0, 0x4C($s7)
    lw    $v0, 0x50($s7)
    nop
    addiu $v0, $v0, -7
    andi  $v0, $v0, 0xFFFF
    b     chain_lhu
    sw    $v0, 0x50($s7)

chain_lh:
    lw    $v0, 0x60($s7)
    nop
    lw    $v0, 0($v0)
    nop
    lw    $v0, 0($v0)
    nop
    lh    $v0, 2($v0)
    sh    $zero, 0x4A($s7)
    slti  $v0, $v0, 1
    sw    $v0, 0x4C($s7)
    lw    $v0, 0x50($s7)
    nop
    addiu $v0, $v0, -7
    andi  $v0, $v0, 0xFFFF
    b     chain_lh
    sw    $v0, 0x50($s7)

done:
    sw    $v0, 0($s2)            # the loop's register, its shadow with it
    lw    $t1, 0x50($s6)         # the count's word, its shadow with it
    lw    $t2, 0x4C($s6)         # the comparison's
    lw    $t3, 0x48($s6)         # the zeroed half's
    lhu   $t4, 0x6C($s6)
    sw    $t1, 4($s2)
    sw    $t2, 8($s2)
    sw    $t3, 12($s2)
    sh    $t4, 14($s2)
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
# half's word again as the row's flags ask.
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
    lw    $k0, 0x0F6C($k1)       # (delay slot) the half's word
    nop
    srl   $k0, $k0, 16
    lui   $k1, 0
    or    $k1, $k1, $k0
    sll   $k1, $k1, 16           # its high half, precise
    lui   $k0, 0x8001
    lhu   $k0, 0x0F6C($k0)
    nop
    or    $k0, $k0, $k1
    lui   $k1, 0x8001
    sw    $k0, 0x0F6C($k1)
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
    lw    $k0, 0x0F6C($k1)       # (delay slot)
    lui   $k1, 0x0101
    ori   $k1, $k1, 0x0101
    addu  $k0, $k0, $k1          # every byte stepped
    lui   $k1, 0x8001
    sw    $k0, 0x0F6C($k1)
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

# The loops by index: 0 the chain to an LHU, 1 the chain to an LH.
    .align 2
loops:
    .word chain_lhu, chain_lh

# The rows: the loop, the half's word, the count's word, flags, the
# interrupts before the loop is left (three words unused).
rows:
    .word 0, 0x0000FFFF, 0x00000003, 0, 9, 0, 0, 0
    .word 0, 0x00000002, 0x7FFF0004, 7, 11, 0, 0, 0
    .word 0, 0x1234FFFE, 0x00010005, 5, 12, 0, 0, 0
    .word 0, 0x00007FFF, 0x00000006, 2, 10, 0, 0, 0
    .word 1, 0xFFFF0000, 0x00000003, 4, 9, 0, 0, 0
    .word 1, 0x00018000, 0xFFFF0001, 7, 12, 0, 0, 0
    .word 1, 0x7FFF1234, 0x00000010, 3, 10, 0, 0, 0
    .word 0, 0x00000000, 0x0000FFF9, 6, 11, 0, 0, 0
