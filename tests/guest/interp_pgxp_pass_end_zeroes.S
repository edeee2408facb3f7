# Timer 2 interrupts landing in self-loops shaped as C compilers leave one
# whose pass ends by zeroing registers and copying a pointer: a store
# through a base that a copy at the pass's end writes from a register no
# step writes (the first pass stores through another), a count kept in a
# word (loaded, decremented, stored, loaded again dead), a word stored and
# loaded back, ANDs and an OR of the registers the pass ends by zeroing, an
# SLTIU and an ADDIU of their result, an XORI turning a 16-bit value on
# every pass. For each row of a table: the first base and the copy's
# source (offsets from 0x80110000), the XORI's value, the zeroed registers
# as the loop meets them, the count and the handler's switch (1: it makes
# the copy's source again by a LUI and an ORI, the same value of other
# halves; 2: it sets a zeroed register to 0 by a LUI; 4: to 1). Then a
# loop whose copy's source moves on each pass, its store walking over the
# words it loads (one no other store writes, its value stored again); one
# whose pass ends an AND's source on a bit of the count, the AND's result
# stored; and a short self-loop inside an outer loop that sets its first
# base and its copy's source again on each outer pass, its later passes
# storing over the word it loads (made again with both halves each time).
# The copies are ORs with r0, as compilers leave them. The handler logs
# each EPC as interp_block_irq's does; the words are at 0x80110040 on, the
# results at 0x80110800.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $fp, $ra               # (results is called with JAL)
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own
    addiu $t3, $s3, 0x50         # a pointer no step writes
    addiu $s7, $s3, 0x800
    timer2_irq_start 997

    li    $s6, 3                 # the table three times over
again:
    la    $s5, rows
    li    $s4, 6
row:
    lw    $t0, 28($s5)
    lw    $t8, 0($s5)
    sw    $t0, 0xFF0($s3)        # the handler's switch
    lw    $t2, 4($s5)
    addu  $t8, $t8, $s3          # the first pass's base
    addu  $t2, $t2, $s3          # the copy's source
    lw    $t1, 8($s5)
    lw    $t6, 12($s5)
    lw    $t7, 16($s5)
    lw    $a0, 20($s5)
    lw    $a1, 24($s5)
    li    $v0, 1
    li    $a2, -25
    sw    $a1, 0x40($s3)         # the count
pass:
    sw    $a2, 0x44($s3)
    lw    $a1, 0x40($s3)
    sw    $a2, 0($t8)
    sw    $zero, 0($t3)
    and   $a0, $a0, $t6
    lw    $v1, 0x44($s3)
    and   $v0, $v0, $t7
    or    $v0, $v0, $a0
    addiu $a1, $a1, -1
    sw    $a1, 0x40($s3)
    sltiu $v0, $v0, 1
    andi  $v1, $v1, 1
    lw    $a0, 0x40($s3)         # dead: written again below
    xori  $t1, $t1, 0xFFE7
    addiu $v0, $v0, 1
    or    $a0, $zero, $zero
    sw    $v1, 0x48($s3)
    or    $t8, $t2, $zero
    or    $t7, $zero, $zero
    bne   $a1, $zero, pass
    or    $t6, $zero, $zero      # (delay slot)
    sw    $zero, 0xFF0($s3)
    jal   results
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s5, $s5, 32
    addiu $s6, $s6, -1
    bne   $s6, $zero, again
    nop

    li    $s4, 4
walks:                           # the copy's source moves
    addiu $t2, $s3, 0x20
    or    $t8, $t2, $zero
    li    $t1, 0x1234
    li    $a1, 40
    sw    $a1, 0x40($s3)
    sw    $zero, 0x58($s3)
walk:
    sw    $a2, 0x44($s3)
    lw    $a1, 0x40($s3)
    sw    $t1, 0($t8)            # onto the words loaded, as it passes
    lw    $t0, 0x58($s3)         # a word no other store writes
    and   $a0, $a0, $t6
    lw    $v1, 0x44($s3)
    addiu $a1, $a1, -1
    sw    $a1, 0x40($s3)
    andi  $v1, $v1, 0xFFFF
    xori  $t1, $t1, 0xFFE7
    sw    $v1, 0x48($s3)
    sw    $t0, 0x5C($s3)
    addiu $t2, $t2, 4
    or    $t8, $t2, $zero
    bne   $a1, $zero, walk
    or    $t6, $zero, $zero      # (delay slot)
    jal   results
    addiu $s4, $s4, -1
    bne   $s4, $zero, walks
    nop

    lui   $t4, 1
    ori   $t4, $t4, 3            # 0x10003, of both halves
    li    $s4, 6
bits:                            # an AND's source the pass ends on a bit of the count
    addiu $a1, $s4, 300
    sw    $a1, 0x40($s3)
    or    $t7, $zero, $zero
bit:
    lw    $a1, 0x40($s3)
    and   $t5, $t4, $t7
    sw    $t5, 0x4C($s3)
    addiu $a1, $a1, -1
    sw    $a1, 0x40($s3)
    xori  $t1, $t1, 0xFFE7
    bne   $a1, $zero, bit
    andi  $t7, $a1, 1            # (delay slot)
    jal   results
    addiu $s4, $s4, -1
    bne   $s4, $zero, bits
    nop

    li    $s4, 400
    li    $a2, -25
outer:                           # the copy's source and the first base set again on every outer pass
    lui   $t9, 1
    sw    $t9, 0x58($s3)         # a word of both halves, which the inner loop loads
    addiu $t9, $s3, 0x60
    or    $t8, $t9, $zero
    addiu $t2, $s3, 0x58         # later passes store over it
    lw    $t0, 0x44($s3)         # of the kind the inner loop's load leaves
    li    $a1, 12
inner:
    lw    $t0, 0x58($s3)
    sw    $a2, 0($t8)
    sw    $zero, 0($t3)
    addiu $a1, $a1, -1
    or    $t8, $t2, $zero
    bne   $a1, $zero, inner
    nop
    sw    $t0, 0x5C($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    jal   results
    nop

    move  $ra, $fp
    timer2_irq_stop

# The registers the loops leave, and one stored with each.
results:
    sw    $v0, 0($s7)
    sw    $v1, 4($s7)
    sw    $a0, 8($s7)
    sw    $t1, 12($s7)
    sw    $t5, 16($s7)
    sw    $t6, 20($s7)
    sw    $t7, 24($s7)
    sw    $t8, 28($s7)
    jr    $ra
    addiu $s7, $s7, 32

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which while the switch is on also makes the
# copy's source again (1) or a zeroed register (2: 0, 4: 1) with other halves.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8011
    lw    $k0, 0xFF0($k1)        # the switch
    nop
    andi  $k1, $k0, 1
    beq   $k1, $zero, 1f
    andi  $k1, $k0, 2            # (delay slot)
    andi  $t2, $t2, 0xFFFF
    lui   $k1, 0x8011
    or    $t2, $t2, $k1          # the same value, its halves the LUI's and the mask's
    andi  $k1, $k0, 2
1:  beq   $k1, $zero, 2f
    andi  $k1, $k0, 4            # (delay slot)
    lui   $t6, 0
2:  beq   $k1, $zero, 3f
    nop
    li    $t7, 1
3:  lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

# The rows: first base, copy's source, XORI's value, t6, t7, a0 as the loop
# meets them, count, switch.
    .align 2
rows:
    .word 0x60, 0x60, 0x1234, 0, 0, 0, 900, 0
    .word 0x44, 0x64, 0x0018, 7, 3, 1, 700, 1
    .word 0x40, 0x68, 0xFFE7, 0, 0x10000, 0, 800, 2
    .word 0x68, 0x44, 0x8000, 1, 1, 0xFFFF, 600, 4
    .word 0x6C, 0x6C, 0x0000, 0, 0, 0, 1000, 3
    .word 0x70, 0x40, 0x7FFF, 0x8000, 2, 0, 500, 5
