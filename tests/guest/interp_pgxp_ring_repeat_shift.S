# The ring of interp_pgxp_ring_repeat.S whose second block hashes as
# csmith's programs do: an XOR and an AND of the row's registers, shifted
# left by 3 less itself, then narrowed to 16 bits by SLL and SRA 16, and
# stored; in rows where the AND leaves 0 the shifts are of 0. Each lap
# repeats the one before. The row's hash is the eighth word of its row.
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
    li    $s2, 0                 # the handler's count the ring waits for
    addiu $t6, $s6, 0x48
    sw    $t6, 0x44($s6)         # the pointer the second block loads
    li    $t6, 0x1357
    sw    $t6, 0x48($s6)
    li    $t6, 0x2468
    sw    $t6, 0x54($s6)
    timer2_irq_start 0x1234

row:
    lw    $t1, 0($s3)            # the second block's stored register
    lw    $a2, 4($s3)            # the first block's
    lw    $t2, 8($s3)            # the half the second stores
    lw    $t3, 12($s3)           # 0: the table's shadow, 1: a word's, 2: a LUI's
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
1:  addiu $a1, $s6, 0x40         # the word both blocks store
    move  $t0, $a1
    move  $a3, $s6
    addiu $t4, $s6, 0x50
    addiu $s2, $s2, 8
ring:
    li    $v0, 6
    lw    $v1, 0($t0)
    lhu   $v1, 0x54($a3)
    sw    $a2, 0($a1)
    lw    $t5, 0x100($s1)
    addiu $v0, $v0, -1
    sltu  $t5, $t5, $s2
    bne   $t5, $zero, second
    andi  $v0, $v0, 0xffff
    b     out
    nop
second:
    lw    $v0, 0x44($a3)
    xor   $t8, $a2, $t1
    and   $t8, $t8, $t2
    sll   $t9, $t8, 3
    subu  $t9, $t9, $t8
    sll   $t9, $t9, 16
    sra   $t9, $t9, 16
    sh    $t2, 0($t4)
    lhu   $v0, 0($v0)
    sw    $t9, 0x58($a3)
    b     ring
    sw    $t1, 0($a1)
out:
    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $t1, 8($s5)
    sw    $a2, 12($s5)
    lw    $t6, 0x40($s6)
    lw    $t7, 0x50($s6)
    sw    $t6, 16($s5)
    sw    $t7, 20($s5)
    sw    $t2, 24($s5)
    sw    $t9, 28($s5)
    addiu $s3, $s3, 16
    bne   $s3, $s4, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    .align 2
rows:
    .word 0, 1, 2, 2
    .word 0x00C0FFEE, 0x1234, 0x7FFF, 1
    .word 0x00007FFE, 0x00007FFE, 5, 0
    .word 0x80000000, 0xFFFFFFFE, 0x8000, 1
    .word 0xFFFFFFFE, 0x00010000, 1, 0
    .word 5, 5, 5, 2
    .word 0x12345678, 0x0000FFFF, 0xFFFF, 1
    .word 0x00001234, 0x80008001, 0x9FFF, 0
rows_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
