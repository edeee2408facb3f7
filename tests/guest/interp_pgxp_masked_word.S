# Self-loops as C compilers leave them around a word masked in place: the
# pointer reloaded from the stack on every pass, the word it reaches loaded,
# ANDed with a mask and stored back, beside an ORI of a register no step
# writes whose result an AND of a register into itself reads, and a count
# kept to a byte's width. For each row of a table: the word's value and
# whether it starts with precise halves, the mask, the ORI's source, the
# AND's register and the value the ORI's result holds as the loop begins.
# A second loop ANDs its register with an ORI of the moving count, whose
# low half turns to 0 on some passes mid-run. Timer 2 interrupts land among
# the passes. The handler at 0x80000080 counts entries at 0x80000100, logs
# each EPC in a ring at 0x80000200 and, while the word at 0x80010F30 is not
# 0, stores the masked word again with precise halves. The words are at
# 0x80010F40, the table at 0x80010F80, the results at 0x80011000.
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
    addiu $sp, $s6, -0x100       # the frame the pointer is kept in
    addiu $t1, $s6, 0x40
    sw    $t1, 24($sp)
    la    $t0, rows
    addiu $t1, $s6, 0x80
    addiu $t2, $t0, 4 * 6 * 6
copy:                            # the table into RAM, where the rows read it
    lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t1)
    bne   $t0, $t2, copy
    addiu $t1, $t1, 4

    timer2_irq_start 0x2345

    li    $s3, 8
again:                           # the table eight times over
    li    $s4, 6
    addiu $s5, $s6, 0x80
    addiu $s7, $s6, 0x100
row:
    lw    $t2, 0($s5)            # the word
    lw    $t3, 20($s5)           # 1: of precise halves; 2: the handler's switch
    andi  $t4, $t3, 1
    beq   $t4, $zero, 1f
    sw    $t2, 0x40($s6)         # (delay slot) of no shadow
    srl   $t4, $t2, 16
    sll   $t4, $t4, 16
    lui   $t5, 0
    ori   $t5, $t5, 0xFFFF
    and   $t5, $t2, $t5
    or    $t4, $t4, $t5          # the same value, both halves precise
    sw    $t4, 0x40($s6)
1:  andi  $t4, $t3, 2
    sw    $t4, 0x30($s6)
    lw    $a2, 4($s5)
    lw    $a3, 8($s5)
    lw    $a1, 12($s5)
    lw    $a0, 16($s5)           # as the loop meets it
    li    $v0, 0xF0
masked:
    lw    $t1, 24($sp)
    ori   $a0, $a2, 1
    lw    $v1, 0($t1)
    addiu $v0, $v0, -1
    and   $v1, $a3, $v1
    and   $a1, $a1, $a0
    andi  $v0, $v0, 0xFF
    sw    $v1, 0($t1)
    bne   $v0, $zero, masked
    nop
    sw    $a1, 0($s7)
    sw    $a0, 4($s7)
    lw    $t1, 0x40($s6)
    sw    $v1, 12($s7)
    sw    $t1, 8($s7)
    addiu $s7, $s7, 16
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 24
    addiu $s3, $s3, -1
    bne   $s3, $zero, again
    nop

    sw    $zero, 0x30($s6)
    li    $s4, 24
counts:                          # the AND's source moves with the count
    li    $a1, 0x00FF0001
    li    $v0, 0x7F
moving:
    lw    $t1, 24($sp)
    addiu $v0, $v0, -1
    ori   $a0, $v0, 0xFF00
    lw    $v1, 0($t1)
    and   $a1, $a1, $a0
    andi  $v0, $v0, 0xFF
    sw    $v1, 0($t1)
    bne   $v0, $zero, moving
    nop
    sw    $a1, 0($s7)
    addiu $s7, $s7, 4
    addiu $s4, $s4, -1
    bne   $s4, $zero, counts
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which also stores the masked word again while
# the switch is on, its value the same with precise halves.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    lw    $k0, 0x0F30($k1)       # the switch
    nop
    beq   $k0, $zero, 1f
    lw    $k0, 0x0F40($k1)       # (delay slot) the word
    nop
    srl   $k0, $k0, 16
    lui   $k1, 0
    or    $k1, $k1, $k0
    sll   $k1, $k1, 16           # its high half, precise
    lui   $k0, 0x8001
    lhu   $k0, 0x0F40($k0)
    nop
    or    $k0, $k0, $k1
    lui   $k1, 0x8001
    sw    $k0, 0x0F40($k1)
1:  lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

# The rows: word, ORI's source, mask, AND's register, ORI's result as the
# loop meets it, flags (1: the word of precise halves; 2: the handler's
# switch on).
    .align 2
rows:
    .word 0x12345678, 0x0000FFFE, 0x7FFF7FFF, 0x00F000F0, 0x0000FFFF, 0
    .word 0x12345678, 0x0000FFFE, 0x7FFF7FFF, 0x00F000F0, 0x0000FFFF, 1
    .word 0x0000FF00, 0x00FF0000, 0xFFFF0F00, 0x0F0F0F0F, 0xFFFFFFFF, 0
    .word 0x12345678, 0x00000F0E, 0xFFFFFFFF, 0x0F0F0F0F, 0xFFFFFFFF, 2
    .word 0x80008000, 0x0F0F0000, 0xFFFF0000, 0x000F0F0F, 0xFFFFFFFF, 3
    .word 0x00345600, 0x7FFF0000, 0x00FFFF00, 0x12340001, 0xFFFFFFFF, 0
