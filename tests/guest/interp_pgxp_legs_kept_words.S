# Timer 2 interrupts landing in interp_pgxp_legs_load_kinds' loop of six
# legs, its runs begun again after each: the second leg stores the test
# word it loads at 0x80110364 and the compared word it loads through the
# pointer word at 0x80110368, so a load taken of a kind its word no longer
# holds leaves its copy's shadow wrong. Each row names its test word
# (0x801101E0, of the empty shadow or a LUI's by the handler's turns, or
# 0x801101E4, a LUI's zero) and the frame the count's leg loads the second
# pointer from (0x80110300, whose shadows the handler turns, or a copy at
# 0x801103C0 it leaves): the base registers the legs load them through
# move between runs. The handler logs both copies (at 0x80110C00 on, 32
# bytes by its count) and, by the switch's bit 3, stores the pointer word
# again in turn as 0x801101D8 (the compared word) or 0x801101E0 (the test
# word): the pointer the legs load through moves between runs too. Each
# row's end logs the copies again (at 0x80111400 on, 32 bytes by row):
# a row's last run may leave its loop with no tracked pass after it, the
# copies as its last pass stored them, where a copy an interrupt meets
# was stored again by the tracked steps its run stopped for. The
# interrupts come seldom enough for that run to be one begun past a turn,
# and the later rows' short loops end often. The rest as interp_pgxp_legs_load_kinds'.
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
    sw    $zero, 0x404($s6)      # the row's offset
    sw    $zero, 0x408($s6)      # the handler's turns
    timer2_irq_start 3203

row:
    lw    $a1, 4($s7)            # the limit
    lw    $t0, 8($s7)
    lw    $v1, 0($s7)            # the outer laps
    sw    $t0, 0x100($s6)        # the handler's switch
    addiu $sp, $s6, 0x300        # the frame
    lui   $t0, 0x8011
    addiu $t0, $t0, 0x180        # the first pointer: its word at 4 stays 0
    sw    $t0, 36($sp)
    sw    $zero, 0x184($s6)
    lui   $t0, 0x8011
    addiu $t0, $t0, 0x1A0        # the second: the fixed register's word at 48
    sw    $t0, 40($sp)
    sw    $t0, 0x3E8($s6)        # its copy, which the handler leaves
    lw    $t5, 40($sp)
    lui   $t0, 0x8011
    addiu $t0, $t0, 0x1B0        # the third: the word at 16 it points at
    sw    $t0, 8($sp)
    sw    $zero, 0x1C0($s6)
    lui   $t0, 0x8011
    addiu $t0, $t0, 0x1D8        # the pointer word the compared word is found from
    sw    $t0, 0x2F0($s6)
    li    $t0, 7
    sw    $t0, 0x1D8($s6)        # the compared word
    sw    $zero, 0x1E0($s6)      # the test words
    lui   $t0, 0
    sw    $t0, 0x1E4($s6)
    lw    $t0, 12($s7)
    addiu $t2, $s6, 0x2E0        # the pointer word's base
    addu  $s0, $s6, $t0          # the test word's base, the row's
    lw    $t0, 16($s7)
    nop
    addu  $s3, $s6, $t0          # and the count leg's frame, the row's
    li    $s5, 7
    li    $t3, 1
    move  $t4, $zero
    move  $a2, $zero
    move  $v0, $zero
    b     top
    nop

    .balign 64
top:
    lw    $a0, 36($sp)
    move  $v0, $zero
    lw    $a0, 4($a0)
    sw    $s5, 0x60($sp)         # the shared word: the fixed register's here
    bnez  $a0, out
    nop
second:
    lw    $a2, 40($sp)
    lw    $a0, 16($t2)
    sw    $s5, 48($a2)
    sw    $t5, 52($a2)
    sw    $t5, 0x60($sp)         # and the count's leg's loaded pointer here
    lw    $a0, 0($a0)
    lw    $a2, 0($s0)
    sw    $a0, 0x68($sp)         # the copies
    subu  $a0, $a0, $s5
    sltiu $a0, $a0, 1
    sw    $a2, 0x64($sp)
    beqz  $a2, count
    and   $t3, $t3, $a0
outer:
    addiu $v1, $v1, -1
    li    $a2, 1
    bnez  $v1, top
    li    $t4, 1
leave:
    b     done
    move  $v0, $zero
count:
    addiu $v0, $v0, 1
    lw    $t5, 40($s3)
    lw    $a2, 8($sp)
    andi  $a0, $v0, 0xffff
    sll   $v0, $v0, 16
    lw    $a2, 16($a2)
    sra   $v0, $v0, 16
    li    $a2, 1
    beq   $a0, $a1, outer
    li    $t4, 1
again:
    lw    $a0, 36($sp)
    nop
    lw    $a0, 4($a0)
    nop
    beqz  $a0, second
    nop
out:
    move  $v0, $zero
done:
    lui   $s0, 0x1F80
    lui   $s5, 0x8011
    lw    $t0, 0x404($s5)        # the row's registers at 0x80110800 + 32 * row
    nop
    addu  $t1, $s5, $t0
    sw    $v0, 0x800($t1)
    sw    $v1, 0x804($t1)
    sw    $a0, 0x808($t1)
    sw    $a2, 0x80C($t1)
    sw    $t3, 0x810($t1)
    sw    $t4, 0x814($t1)
    lw    $t2, 0x1A0 + 52($s5)   # the pointer the second leg stored last
    sw    $t5, 0x81C($t1)        # and the count's leg's, as the loop left it
    sw    $t2, 0x818($t1)
    lw    $t2, 0x364($s5)        # the copies as the loop's last pass left them
    lw    $t3, 0x368($s5)
    sw    $t2, 0x1400($t1)
    sw    $t3, 0x1404($t1)
    addiu $t0, $t0, 32
    sw    $t0, 0x404($s5)
    addiu $s7, $s7, 20
    bne   $s7, $fp, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: the pointers' registers logged; by the switch, the frame's
# words and the test word stored again; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lw    $k0, 0x100($k1)        # the count, as epc_ring_handler keeps it
    nop
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 5
    lui   $k1, 0x8011
    addu  $k0, $k0, $k1
    sw    $a0, 0xC00($k0)
    sw    $a2, 0xC04($k0)
    sw    $t5, 0xC08($k0)
    lw    $t0, 0x360($k1)        # the shared word, its shadow with it
    nop
    sw    $t0, 0xC0C($k0)
    lw    $t0, 0x364($k1)        # the copies, their shadows with them
    nop
    sw    $t0, 0xC10($k0)
    lw    $t0, 0x368($k1)
    nop
    sw    $t0, 0xC14($k0)
    lw    $k0, 0x100($k1)        # the switch
    lw    $t1, 0x408($k1)        # the turns
    andi  $t0, $k0, 1
    beq   $t0, $zero, 2f
    andi  $t0, $t1, 1
    bne   $t0, $zero, 1f
    lui   $t0, 0x8011            # (the first pointer of a LUI's shadow)
    li    $t0, 0x4022            # (of the empty one)
    sll   $t0, $t0, 15
1:  addiu $t0, $t0, 0x180
    sw    $t0, 0x300 + 36($k1)
    addiu $t0, $t0, 0x20
    sw    $t0, 0x300 + 40($k1)
2:  andi  $t0, $k0, 2
    beq   $t0, $zero, 4f
    andi  $t0, $t1, 2
    beq   $t0, $zero, 3f
    move  $t0, $zero             # (zero of the empty shadow)
    lui   $t0, 0                 # (of a LUI's)
3:  sw    $t0, 0x1E0($k1)
4:  andi  $t0, $k0, 4
    beq   $t0, $zero, 5f
    li    $t0, 0x4022
    sll   $t0, $t0, 15
    addiu $t0, $t0, 0x1B0
    sw    $t0, 0x300 + 8($k1)
5:  andi  $t0, $k0, 8
    beq   $t0, $zero, 7f
    andi  $t0, $t1, 1
    beq   $t0, $zero, 6f
    addiu $t0, $k1, 0x1D8        # (the compared word)
    addiu $t0, $k1, 0x1E0        # (the test word)
6:  sw    $t0, 0x2F0($k1)
7:  addiu $t1, $t1, 1
    sw    $t1, 0x408($k1)
    lui   $k1, 0x8000
    lw    $t1, 0x184($k1)
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # outer laps, limit, switch, test word, count leg's frame
    .word 40, 20, 0, 0x1E0, 0x3C0
    .word 60, 30, 1, 0x1E4, 0x300
    .word 40, 25, 2, 0x1E0, 0x3C0
    .word 50, 20, 3, 0x1E4, 0x300
    .word 40, 40, 4, 0x1E0, 0x3C0
    .word 60, 20, 7, 0x1E4, 0x300
    .word 50, 30, 8, 0x1E0, 0x3C0
    .word 40, 25, 10, 0x1E4, 0x300
    .word 60, 20, 9, 0x1E0, 0x300
    .word 50, 20, 8, 0x1E4, 0x3C0
    .word 40, 30, 3, 0x1E4, 0x300
    .word 60, 25, 1, 0x1E0, 0x300
    .word 30, 12, 2, 0x1E0, 0x300
    .word 20, 15, 3, 0x1E0, 0x3C0
    .word 30, 10, 10, 0x1E0, 0x300
    .word 20, 14, 2, 0x1E0, 0x3C0
    .word 30, 11, 3, 0x1E4, 0x300
    .word 20, 13, 10, 0x1E0, 0x300
    .word 30, 12, 1, 0x1E0, 0x3C0
    .word 20, 10, 2, 0x1E0, 0x300
    .word 30, 15, 3, 0x1E0, 0x300
    .word 20, 12, 10, 0x1E0, 0x3C0
    .word 30, 14, 2, 0x1E0, 0x300
    .word 20, 11, 9, 0x1E0, 0x300
rows_end:
