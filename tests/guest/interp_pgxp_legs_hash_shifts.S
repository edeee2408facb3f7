# Timer 2 interrupts landing in a checksum's shifts as a mesh's compare makes
# them: a nest of loops (an inner one of three passes inside an outer one,
# the two blocks a run of legs) stores shift fractions as words (the lower
# half of its own; wide ones where the row's base is), loads them back and
# sums them into the accumulator (sum * 31 + word), shifting it each pass by
# a constant left (bits lost past 32 bits, or none where the row masks it to
# 16 bits), logically right (a negative one loses its scalar) and left by
# the row's register amount; the shifts are summed with the last word. For
# each row of a table: the fractions' base, what the handler does, by the
# switch at 0x80110100 (each row's words at 0x80110200 on): bit 0 XORs the
# accumulator with 0x800 (its shadow and scalar anew), bit 1 stores the wide
# fraction's word again from its lower halfword (another shadow), bit 2
# steps the loaded word's register by one (its shadow anew); the register
# shift's amount, and the accumulator's mask each outer pass. The handler
# logs each EPC as interp_block_irq's does; the words are at 0x80110000 on,
# each outer pass's last shifts at 0x80112000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the words, on a page of their own
    timer2_irq_start 883

    move  $v0, $zero             # the accumulator, kept across rows
    lui   $gp, 0x8011
    ori   $gp, $gp, 0x2000       # the shifts' log, 12 bytes an outer pass
    addiu $fp, $s3, 0x200        # each row's words, 0x20 bytes a row
    la    $s6, rows
    li    $s4, 5
row:
    lw    $s7, 0($s6)            # the fractions' base
    lw    $t0, 4($s6)            # the handler's switch
    lw    $s2, 8($s6)            # the register shift's amount
    lw    $a0, 12($s6)           # the accumulator's mask
    sw    $t0, 0x100($s3)
    lui   $s5, 400
    sra   $s5, $s5, 16           # the outer passes: both halves precise, its value's scalar
outer:
    # Three fractions stored as words: (s5 * 65 + s7) >> 12, >> 3, >> 13.
    sll   $t1, $s5, 6
    addu  $t1, $t1, $s5
    addu  $t1, $t1, $s7
    sra   $t3, $t1, 12
    sra   $t4, $t1, 3
    sra   $t5, $t1, 13
    sw    $t3, 0($s3)
    sw    $t4, 4($s3)
    sw    $t5, 8($s3)
    move  $a3, $s3
    li    $t6, 3
inner:
    lw    $a1, 0($a3)            # a fraction's word
    sll   $t7, $v0, 5
    subu  $v0, $t7, $v0          # x 31
    srl   $t8, $v0, 3
    sllv  $t9, $v0, $s2
    addu  $v0, $a1, $v0
    addiu $t6, $t6, -1
    bne   $t6, $zero, inner
    addiu $a3, $a3, 4

    lw    $a2, 0($fp)            # the hash's word a pass before (wide, a lower half of its own)
    nop
    addu  $t2, $a2, $a1          # its scalar's upper half, stored
    sra   $t2, $t2, 16
    sw    $t2, 28($fp)
    sw    $t7, 0($gp)            # the last pass's shifts as they are, logged
    sw    $t8, 4($gp)
    sw    $t9, 8($gp)
    addiu $gp, $gp, 12
    addu  $t8, $t8, $a1          # and read by sums
    subu  $t9, $t9, $a1
    sw    $v0, 0($fp)            # the row's own words
    sw    $t8, 4($fp)
    sw    $t9, 8($fp)
    sw    $a1, 12($fp)
    and   $v0, $v0, $a0          # the row's mask
    addiu $s5, $s5, -1
    bne   $s5, $zero, outer
    nop

    addiu $fp, $fp, 0x20
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s6, $s6, 16

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the accumulator turned, the wide fraction's
# word stored again, the loaded word stepped; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    xori  $v0, $v0, 0x800
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    lh    $t0, 4($k1)
    nop
    sw    $t0, 4($k1)
2:  andi  $t0, $k0, 4
    beq   $t0, $zero, 3f
    nop
    addiu $a1, $a1, 1
3:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # base, switch, amount, mask
    .word 0x00064000, 0, 7, 0xFFFFFFFF
    .word 0xFFF9C321, 1, 0, 0x0000FFFF
    .word 0x00012345, 2, 31, 0xFFFFFFFF
    .word 0x0FFF0ABC, 4, 4, 0x0000FFFF
    .word 0xF0FEDCBA, 7, 12, 0xFFFFFFFF
