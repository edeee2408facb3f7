# A ring of two blocks as csmith's programs leave them, steady (in geometry
# mode) from its second lap and each lap as the lap before: the first
# stores constants (a word, a zero, a byte LI set in the second's branch
# slot), loads two pointers, stores the row's registers and r0 through
# them and a constant LI set in the lap, and reads the handler's count of
# timer 2 interrupts (at 0x80000100), going on to the second until it is
# eight past the one the row began at (a branch on the loaded word itself);
# the second is the branch back alone. For each row of a table (the stored
# registers' starts: a LUI's precise halves, a loaded word's shadow or the
# table's, 16-bit, a sign bit) the ring runs, each row's registers and
# words then stored at 0x80110800 on, sixteen words a row; the ring's words
# are at 0x80110030 on. The handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s3, rows
    la    $s4, rows_end
    addiu $t6, $s6, 0x70
    sw    $t6, 0x44($s6)         # the pointers the ring loads
    addiu $t6, $s6, 0x74
    sw    $t6, 0x48($s6)
    addiu $t4, $s6, 0x70
    timer2_irq_start 0x1234

row:
    lw    $t1, 0($s3)            # the register stored through a pointer
    lw    $a2, 4($s3)            # the one stored beside them
    lw    $t3, 8($s3)            # 0: the table's shadow, 1: a word's, 2: a LUI's
    li    $t0, 2
    beq   $t3, $t0, 2f
    li    $t0, 1
    bne   $t3, $t0, 1f
    nop
    sw    $t1, 0x60($s6)
    sw    $a2, 0x64($s6)
    lw    $t1, 0x60($s6)
    b     1f
    lw    $a2, 0x64($s6)
2:  lui   $t1, 0x1234
    lui   $a2, 0x8001
1:  lw    $s2, 0x100($s1)
    nop
    addiu $s2, $s2, 8            # each count the ring sees: a lap's at least
    li    $t6, 1
    move  $t7, $zero
    li    $v0, 3
ring:
    sw    $t6, 0x30($s6)
    sw    $t7, 0x34($s6)
    sb    $v0, 0x38($s6)
    li    $a0, 2
    lw    $v0, 0x44($s6)
    lw    $t3, 0x48($s6)
    lw    $t5, 0x100($s1)
    sw    $t1, 0($t3)
    sw    $zero, 0($v0)
    sw    $a2, 8($t4)
    bne   $t5, $s2, second
    sw    $a0, 0x3C($s6)
    b     out
    nop
second:
    b     ring
    li    $v0, 3
out:
    sw    $v0, 0($s5)
    sw    $t3, 4($s5)
    sw    $t1, 8($s5)
    sw    $a2, 12($s5)
    sw    $a0, 16($s5)
    lw    $t6, 0x30($s6)
    lw    $t7, 0x34($s6)
    sw    $t6, 20($s5)
    sw    $t7, 24($s5)
    lw    $t6, 0x38($s6)
    lw    $t7, 0x3C($s6)
    sw    $t6, 28($s5)
    sw    $t7, 32($s5)
    lw    $t6, 0x70($s6)
    lw    $t7, 0x74($s6)
    sw    $t6, 36($s5)
    sw    $t7, 40($s5)
    lw    $t6, 0x78($s6)
    nop
    sw    $t6, 44($s5)
    addiu $s3, $s3, 12
    bne   $s3, $s4, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    .align 2
rows:
    .word 0, 1, 2
    .word 0x00C0FFEE, 0x1234, 1
    .word 0x00007FFE, 0x00007FFE, 0
    .word 0x80000000, 0xFFFFFFFE, 1
    .word 0xFFFFFFFE, 0x00010000, 0
    .word 5, 5, 2
rows_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
