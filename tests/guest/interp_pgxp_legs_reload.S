# Timer 2 interrupts landing in a loop of legs not in a ring, as csmith's
# programs leave one: the first leg clears a counter word and loads it
# back; an inner self-loop of six passes loads the counter again and
# stores a pointer at a table's entry 6 * count + pass (the address moves
# with each pass and with the loaded word); the next leg counts the word
# up with a load, an ADDIU and a store and loads it back for the compare;
# a last loop copies twelve words from a source whose pointer it loads,
# and the outer leg stores a half of r0. For each row of a table: the
# outer laps, the pointer stored, the source's first word and what the
# handler does, by the switch at 0x80110100: bit 0 adds 1 to the counter
# word, bit 1 turns the source's pointer to the other source, bit 2 stores
# a LUI's word over the table's first entry and bit 3 stores the counter's
# word over a source word (a shadow of another kind there). Each row's
# registers and words are stored at 0x80110800 on, sixteen words a row;
# the loop's words are at 0x80110010 on, the table at 0x80110200, the
# sources at 0x80110400 and 0x80110440, the copy at 0x80110500. The
# handler logs each EPC as interp_block_irq's does.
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
    # The sources: words of LUIs and ORIs, and words copied by loads.
    addiu $t1, $s6, 0x400
    addiu $t2, $s6, 0x480
    lui   $t0, 0x1234
1:  ori   $t3, $t0, 0x5678
    sw    $t3, 0($t1)
    lw    $t4, 0($t1)
    addiu $t0, $t0, 0x1111
    sw    $t4, 4($t1)
    addiu $t1, $t1, 8
    bne   $t1, $t2, 1b
    nop
    timer2_irq_start 1013

row:
    lw    $s2, 0($s7)            # the outer laps
    lw    $t0, 4($s7)            # the pointer stored
    lw    $t1, 8($s7)            # the source's first word
    lw    $t3, 12($s7)
    nop
    sw    $t3, 0x100($s6)        # the handler's switch
    sw    $t1, 0x400($s6)
    addiu $t1, $s6, 0x400
    sw    $t1, 0x14($s6)         # the source's pointer
    addiu $a1, $s6, 0            # the counter's base
    addiu $a2, $s6, 0x200        # the table
    li    $a3, 6
    addiu $t4, $s6, 0x40
    addiu $t6, $s6, 0x500        # the copy
    move  $t7, $s6
loop:
    sw    $zero, 0x10($a1)
    lw    $v0, 0x10($a1)
    move  $t2, $zero
    move  $t3, $zero
    sltiu $v0, $v0, 10
    sw    $t2, 16($t4)
    beqz  $v0, copy
    sw    $t3, 20($t4)
outer:
    move  $v1, $zero
inner:
    lw    $a0, 0x10($a1)
    nop
    sll   $v0, $a0, 1
    addu  $v0, $v0, $a0
    sll   $v0, $v0, 1
    addu  $v0, $v0, $v1
    sll   $v0, $v0, 2
    addu  $v0, $a2, $v0
    addiu $v1, $v1, 1
    bne   $v1, $a3, inner
    sw    $t0, 0($v0)
    lw    $v0, 0x10($a1)
    nop
    addiu $v0, $v0, 1
    sw    $v0, 0x10($a1)
    lw    $v0, 0x10($a1)
    nop
    sltiu $v0, $v0, 10
    bnez  $v0, outer
    nop
copy:
    lw    $v0, 0x14($t7)
    move  $v1, $t6
    addiu $t5, $v0, 48
1:  lw    $t3, 0($v0)
    lw    $t2, 4($v0)
    lw    $t1, 8($v0)
    lw    $a0, 12($v0)
    addiu $v0, $v0, 16
    sw    $t3, 0($v1)
    sw    $t2, 4($v1)
    sw    $t1, 8($v1)
    sw    $a0, 12($v1)
    bne   $v0, $t5, 1b
    addiu $v1, $v1, 16
    addiu $s2, $s2, -1
    bnez  $s2, loop
    sh    $zero, 38($t4)

    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a0, 8($s5)
    sw    $t1, 12($s5)
    sw    $t2, 16($s5)
    sw    $t3, 20($s5)
    lw    $t1, 0x10($s6)
    lw    $t2, 0x14($s6)
    sw    $t1, 24($s5)
    sw    $t2, 28($s5)
    lw    $t1, 0x200($s6)
    lw    $t2, 0x2EC($s6)
    sw    $t1, 32($s5)
    sw    $t2, 36($s5)
    lw    $t1, 0x500($s6)
    lw    $t2, 0x52C($s6)
    sw    $t1, 40($s5)
    sw    $t2, 44($s5)
    addiu $s7, $s7, 16
    bne   $s7, $fp, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the counter, the source's pointer, the
# table's first entry or a source word changed; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    lw    $t0, 0x10($k1)
    nop
    addiu $t0, $t0, 1
    sw    $t0, 0x10($k1)
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    lw    $t0, 0x14($k1)
    nop
    xori  $t0, $t0, 0x0440 ^ 0x0400
    sw    $t0, 0x14($k1)
2:  andi  $t0, $k0, 4
    beq   $t0, $zero, 3f
    nop
    lui   $t0, 0x7E57
    sw    $t0, 0x200($k1)
3:  andi  $t0, $k0, 8
    beq   $t0, $zero, 4f
    nop
    lw    $t0, 0x10($k1)
    nop
    sw    $t0, 0x408($k1)
4:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # outer laps, pointer stored, source's first word, switch
    .word 300, 0x80110010, 0x00000000, 0
    .word 400, 0x80110010, 0x3C0A8011, 1
    .word 300, 0x80110200, 0x00007FFF, 2
    .word 350, 0x80110014, 0xFFFF8000, 4
    .word 300, 0x80110010, 0x12345678, 8
    .word 400, 0x80110400, 0x00010001, 15
rows_end:
