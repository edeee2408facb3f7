# Timer 2 interrupts landing in a loop whose body is longer than a block,
# as csmith's programs leave one: 32 steps the decoder cuts at the bound
# fall into the rest and the loop's branch back, so the two blocks make a
# ring with no link between the first and the second. The body reloads a
# byte-sized value and keeps it masked, multiplies it by a constant with a
# chain of shifts and sums, stores words the loop never changes and a sum
# that changes each pass, and loads a word back the handler may rewrite.
# For each row of a table: the passes, the start of the count and what
# the handler does, by the switch at 0x80110100: bit 0 stores a LUI's word
# over the word the loop loads back, bit 1 moves the count at 0x80000180
# (the handler's copy of t0). Each row's registers are stored at
# 0x80110800 on, eight words a row; the loop's words are at 0x80110020 on.
# The handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the words, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s7, rows
    la    $fp, rows_end
    timer2_irq_start 4001

row:
    lw    $s2, 0($s7)            # the passes
    lw    $t0, 4($s7)            # the count's start
    lw    $t9, 8($s7)            # the switch
    sw    $t9, 0x100($s6)
    li    $a3, 0x5A
    sw    $a3, 0x20($s6)
    li    $t8, 0x1234
    li    $t7, 0x77
    move  $v1, $zero
    move  $t6, $zero
    .balign 64                   # the body's first block starts a line
loop:
    lbu   $a1, 0x20($s6)         # 1
    addu  $v1, $t7, $v1
    ori   $a3, $a3, 0xe8
    subu  $v1, $v1, $a3
    andi  $v1, $v1, 0xff         # 5
    negu  $a2, $v1
    sll   $a0, $a2, 1
    addu  $a0, $a2, $a0
    sll   $a0, $a0, 5
    subu  $a0, $a0, $a2          # 10
    sll   $v1, $a0, 3
    subu  $v1, $v1, $a0
    sll   $v1, $v1, 3
    addu  $v1, $a2, $v1
    sll   $v1, $v1, 1            # 15
    andi  $v1, $v1, 0xffff
    sw    $t8, 0x24($s6)
    sw    $t7, 0x28($s6)
    sw    $a1, 0x2c($s6)
    addiu $t0, $t0, 3            # 20
    addu  $t1, $t0, $v1
    sw    $t1, 0x30($s6)
    sltu  $t2, $zero, $v1
    or    $t2, $t2, $a1
    xori  $t2, $t2, 0x4d8a       # 25
    lw    $t3, 0x34($s6)
    addu  $t6, $t6, $t1
    sw    $t6, 0x38($s6)
    addu  $t4, $t3, $t2
    sw    $t4, 0x34($s6)         # 30
    sra   $t5, $t4, 2
    lw    $t3, 0x30($s6)         # 32: the block's bound, a fall
    addu  $t5, $t5, $t3
    sw    $t5, 0x3c($s6)
    or    $v1, $t2, $v1          # 35
    xor   $t7, $a1, $t7
    andi  $t7, $t7, 0xff
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    sw    $t0, 0x40($s6)         # delay slot store
    sw    $t0, 0($s5)
    sw    $t1, 4($s5)
    sw    $t4, 8($s5)
    sw    $t5, 12($s5)
    sw    $t6, 16($s5)
    sw    $t7, 20($s5)
    sw    $v1, 24($s5)
    sw    $a3, 28($s5)
    addiu $s7, $s7, 12
    bne   $s7, $fp, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the word loaded back or the count changed;
# then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    lui   $t0, 0x0003            # a LUI's word over the loaded-back one
    sw    $t0, 0x34($k1)
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    nop
    addiu $t0, $t0, 0x101        # the count moved on
    sw    $t0, 0x180($k1)
2:  lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # the passes, the count's start, the switch
    .word 12000, 0, 0
    .word 10000, 0x7FFFF000, 1
    .word 12000, 0xFFF0, 2
    .word 8000, 5, 3
rows_end:
