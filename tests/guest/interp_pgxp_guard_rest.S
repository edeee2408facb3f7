# Endless self-loops as C compilers leave them around a count kept in a
# word, stepped by an ADDIU of -8 and masked to a byte by an ANDI, stored
# back on every pass: as it wraps past 0 its masked value takes a kind of
# its own, which stops a steady run of the loop part-way into a pass. The
# rest of such a pass stores the count and loads a word it stored. Beside
# the count: a byte loaded at a loaded index and XORed into a register
# stored through a loaded base and loaded again through it, a constant
# stored through a pointer loaded through itself. Loop 0 goes round on a
# register the pass never writes; loop 1 leaves as the count wraps (the
# pass the run stopped in is its last), or on an interrupt; loop 2 steps
# the count's word right after loading it. Only an interrupt leaves loops
# 0 and 2: the handler returns to `done` once the row's interrupts are
# spent. For each row of a table: the loop, the byte's word, the count's
# word, flags, the interrupts before the loop is left, the XORed
# register's first value, the reloaded one's. Flags: 1 the count's word
# starts with precise halves; 2 the handler stores the byte's word again
# with precise halves on every fourth interrupt; 4 it steps the byte's
# word's every byte by one on every fourth interrupt (two past the
# others). Timer 2 interrupts land among the passes. The handler at
# 0x80000080 counts entries at 0x80000100, logs each EPC in a ring at
# 0x80000200, the XORed register in one at 0x80011100 and the count in one
# at 0x80011200. The pointer's word is at 0x80010F40 (it names 0x80010F80,
# where the constant goes), its pointer at 0x80010F44, the bases at
# 0x80010F48 and 0x80010F4C (the XOR's word at 0x80010F84), the count's
# word at 0x80010F50, the index's at 0x80010F68, the byte's word at
# 0x80010F6C, the table at 0x80010C00, the results at 0x80011400.
    .set noreorder
    .include "psx.inc"
    .include "byte_word_turns.inc"
    count_word_start

count_exit:
    lw    $v1, 0x44($s7)
    xor   $v0, $v0, $a1
    lw    $v1, 0($v1)
    lw    $a1, 0x48($s7)
    lw    $a3, 0x4C($s7)
    sw    $v0, 0x84($a1)
    sw    $a0, 0($v1)
    lw    $v0, 0x54($s7)
    lw    $v1, 0x50($a3)
    lw    $v0, 8($v0)
    addiu $v1, $v1, -8
    addiu $t0, $s7, 0x10
    andi  $v1, $v1, 0xFF
    xori  $t1, $v1, 0xF8         # the wrap's value
    addu  $v0, $t0, $v0
    lw    $a1, 0x84($a1)
    lbu   $v0, 0x5C($v0)
    bne   $t1, $zero, count_exit
    sw    $v1, 0x50($a3)
    b     done
    nop

count_near:
    lw    $v1, 0x44($s7)
    xor   $v0, $v0, $a1
    lw    $v1, 0($v1)
    lw    $a1, 0x48($s7)
    lw    $a3, 0x4C($s7)
    sw    $v0, 0x84($a1)
    sw    $a0, 0($v1)
    lw    $v0, 0x54($s7)
    lw    $v0, 8($v0)
    lw    $v1, 0x50($a3)
    addiu $v1, $v1, -8           # right after its load
    addiu $t0, $s7, 0x10
    andi  $v1, $v1, 0xFF
    addu  $v0, $t0, $v0
    lw    $a1, 0x84($a1)
    lbu   $v0, 0x5C($v0)
    bne   $t4, $zero, count_near
    sw    $v1, 0x50($a3)

done:
    sw    $v1, 0($s2)            # the loop's registers, their shadows with them
    sw    $v0, 4($s2)
    sw    $a1, 8($s2)
    sw    $a3, 12($s2)
    lw    $t2, 0x80($s6)         # the stored words', theirs with them
    lw    $t3, 0x50($s6)
    lw    $t4, 0x84($s6)
    sw    $t2, 20($s2)
    sw    $t3, 24($s2)
    sw    $t4, 16($s2)
    addiu $s2, $s2, 32
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 32
    addiu $s3, $s3, -1
    bne   $s3, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which also logs the XORed register and the count,
# counts the interrupts down to the loop's end and stores the byte's word
# again as the row's flags ask.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    andi  $k0, $k0, 0xFC
    addu  $k0, $k0, $k1
    sw    $v0, 0x1100($k0)       # the XORed register as the loop held it
    sw    $v1, 0x1200($k0)       # the count
    byte_word_turns

# The loops by index: 0 the one that goes round, 1 the one that leaves
# as its count wraps, 2 the one that steps the count as it loads it.
    .align 2
loops:
    .word count_chain, count_exit, count_near

# The rows: the loop, the byte's word, the count's word, flags, the
# interrupts before the loop is left, the XORed register, the reloaded one
# (one word unused).
rows:
    .word 0, 0x00000100, 0x00000000, 0, 9, 0, 0x12345678, 0
    .word 1, 0x00000300, 0x7FFF0000, 7, 11, 1, 0x10000, 0
    .word 2, 0x123456FE, 0x00010008, 5, 12, 1, 0, 0
    .word 0, 0x00000100, 0x0000FFF0, 3, 10, 0xFFFFFFFF, 0x80000000, 0
    .word 1, 0x00017F00, 0x000000B8, 4, 9, 1, 0, 0
    .word 2, 0xFE007E00, 0xFFFF0001, 7, 12, 1, 0x00F0, 0
    .word 0, 0x7FFF0112, 0x00000010, 6, 10, 3, 0x00018000, 0
    .word 1, 0x00000000, 0x0000FF40, 2, 11, 1, 0, 0
