# Self-loops as csmith's programs leave them, whose steady runs follow the
# kinds their values decide, each left when the handler has counted enough
# timer 2 interrupts (its count at 0x80000100, read on every pass). One
# stores a register, loads two words (one the word it stored), takes an
# SLTI of the other and ORs that into the stored register (a 0 or a 1, so
# from its second pass the OR leaves the register as it finds it); the
# other stores a register into that word and a byte, loads the word back
# and ORs it into the stored register. For each row of a table (the stored register's start: a LUI's
# precise halves or a loaded word's shadow, 16-bit, a sign bit; the SLTI's
# word: 1 or 5) both run, each row's registers then stored at
# 0x80110800 on, eight words a row; the loops' words are at 0x80110000 on.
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

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s3, rows
    la    $s4, rows_end
    li    $s2, 0                 # the handler's count the next loop waits for
    timer2_irq_start 0x1234

row:
    lw    $t1, 0($s3)            # the stored register's start
    lw    $t2, 4($s3)            # the SLTI's word
    lw    $t3, 8($s3)            # the start's shadow: 0 the table's, 1 the word's, 2 a LUI's
    sw    $t2, 0x48($s6)
    sw    $t1, 0x44($s6)
    li    $t0, 2
    beq   $t3, $t0, 2f
    move  $v1, $t1
    beq   $t3, $zero, 1f
    nop
    b     1f
    lw    $v1, 0x44($s6)
2:  lui   $v1, 0x1234
    move  $t1, $v1
1:  addiu $a2, $s6, 0x44       # the word it loads back
    addiu $s2, $s2, 3
or_slti:
    sw    $v1, 0($a2)
    lw    $v0, 0x48($s6)
    lw    $a0, 0x44($s6)
    slti  $v0, $v0, 2
    lw    $t0, 0x100($s1)
    nop
    sltu  $t0, $t0, $s2
    bne   $t0, $zero, or_slti
    or    $v1, $v1, $v0
    sw    $v1, 0($s5)
    sw    $v0, 4($s5)
    sw    $a0, 8($s5)

    move  $v0, $t1
    addiu $a1, $s6, 0x38         # 12($a1): the word it loads
    addiu $a3, $s6, 0x30
    li    $a0, 0x5A
    addiu $s2, $s2, 3
or_word:
    sw    $v0, 12($a1)
    sb    $a0, 1($a3)
    lw    $v1, 0($a2)
    lw    $t0, 0x100($s1)
    nop
    sltu  $t0, $t0, $s2
    bne   $t0, $zero, or_word
    or    $v0, $v0, $v1
    sw    $v0, 12($s5)
    sw    $v1, 16($s5)
    lw    $t0, 0x2C($s6)
    lw    $t1, 0x30($s6)
    sw    $t0, 20($s5)
    sw    $t1, 24($s5)
    addiu $s3, $s3, 12
    bne   $s3, $s4, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    .align 2
rows:
    .word 0, 1, 2
    .word 0, 5, 2
    .word 0x00C0FFEE, 1, 1
    .word 0x00007FFE, 1, 0
    .word 0x00007FFE, 5, 1
    .word 0x80000000, 1, 0
    .word 0xFFFFFFFE, 5, 1
rows_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
