# Timer 2 interrupts landing in a self-loop of a 64-bit countdown, as
# csmith's programs leave one: the high word less the low word's borrow,
# the low word less 1, their OR the loop's test, two loads of words no
# step writes, and the borrow of the next pass taken in the branch's slot.
# The OR's halves are precise on few passes only (a zero half of the
# result), which its sources' kinds, of no precise half, never decide.
# For each row of a table: the low word's start and the high word's (0:
# the count ends after the low word's passes), the high word precise
# (a LUI's) where the row's switch says. Each row's registers are stored
# at 0x80110800 on, eight words a row. The handler logs each EPC as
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

    lui   $s6, 0x8011            # the loaded words, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s7, rows
    la    $fp, rows_end
    li    $t0, 0x1234
    sw    $t0, 0x24($s6)
    sw    $t0, 0x28($s6)
    timer2_irq_start 1013

row:
    lw    $v0, 0($s7)            # the low word
    lw    $v1, 4($s7)            # the high word
    lw    $t1, 8($s7)            # the switch
    nop
    beqz  $t1, 1f
    nop
    lui   $v1, 0                 # both halves precise
1:
    move  $a1, $s6
    move  $a2, $s6
    sltiu $a0, $v0, 1
count:
    subu  $v1, $v1, $a0
    addiu $v0, $v0, -1
    or    $a0, $v0, $v1
    lw    $a3, 0x24($a1)
    lw    $a3, 0x28($a2)
    bnez  $a0, count
    sltiu $a0, $v0, 1            # the next pass's borrow
    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a0, 8($s5)
    sw    $a3, 12($s5)
    addiu $s7, $s7, 12
    bne   $s7, $fp, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .balign 4
rows:                            # the low word, the high word, the switch
    .word 0x00030400, 0, 0
    .word 0x000204BC, 0, 1
    .word 0x00021000, 0, 0
rows_end:
