# Timer 2 interrupts landing in a loop of legs not in a ring, as csmith's
# programs leave one: an inner loop loads a pointer word and a word
# through it and stores that word aside; the outer leg swaps two pointer
# words by loads and stores and stores one of them again at the row's
# word, which is the pointer word itself in some rows (the pointer then
# turns between a word of the empty shadow and one of a LUI's at each
# outer pass) and a word aside in others. The outer leg's stores are of
# loaded registers (quiet) through a base no leg writes; the inner leg's
# load through the loaded pointer is the only one. For each row of a
# table: the outer laps, the row's word and what the handler does, by the switch at 0x80110100: bit 0 stores a LUI's word
# over the first target, bit 1 turns the pointer word to the second
# target. Each row's registers and words are stored at 0x80110800 on,
# sixteen words a row; the pointer words are at 0x80110010 (read through),
# 0x80110014 and 0x80110018 (swapped), the targets at 0x80110020 (empty)
# and 0x80110024 (a LUI's), the word stored aside at 0x80110030. The
# handler copies the words as it finds them to a ring at 0x80111000 and
# logs each EPC as interp_block_irq's does.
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
    li    $a3, 4                 # the inner loop's passes
    timer2_irq_start 1013

row:
    lw    $s2, 0($s7)            # the outer laps
    lw    $a1, 4($s7)            # the row's word
    lw    $t3, 8($s7)
    la    $t5, targets
    sw    $t3, 0x100($s6)        # the handler's switch
    sw    $zero, 0x20($s6)       # the first target: the empty shadow
    lui   $t3, 0x1234
    ori   $t3, $t3, 0x5678
    sw    $t3, 0x24($s6)         # the second: a LUI's and an ORI's
    lw    $t0, 0($t5)            # the targets' addresses, of no shadow
    lw    $t1, 4($t5)
    sw    $t0, 0x10($s6)         # the pointer read through
    sw    $t0, 0x14($s6)
    sw    $t1, 0x18($s6)
    lw    $t4, 0x20($s6)
    move  $t2, $zero
loop:
    move  $v1, $zero
inner:
    lw    $v0, 0x10($s6)         # the pointer
    addiu $v1, $v1, 1
    lw    $t4, 0($v0)            # the word through it
    bne   $v1, $a3, inner
    sw    $t4, 0x30($s6)
    lw    $t1, 0x18($s6)         # the pointers swapped
    lw    $t2, 0x14($s6)
    sw    $t1, 0x14($s6)
    sw    $t2, 0x18($s6)
    sw    $t1, 0($a1)            # at the row's word
    addiu $s2, $s2, -1
    bnez  $s2, loop
    nop

    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $t1, 8($s5)
    sw    $t2, 12($s5)
    sw    $t4, 16($s5)
    lw    $t1, 0x10($s6)
    lw    $t2, 0x14($s6)
    sw    $t1, 20($s5)
    sw    $t2, 24($s5)
    lw    $t1, 0x18($s6)
    lw    $t2, 0x30($s6)
    sw    $t1, 28($s5)
    sw    $t2, 32($s5)
    lw    $t1, 0x20($s6)
    lw    $t2, 0x24($s6)
    sw    $t1, 36($s5)
    sw    $t2, 40($s5)
    lw    $t1, 0x40($s6)
    nop
    sw    $t1, 44($s5)
    addiu $s7, $s7, 12
    bne   $s7, $fp, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the first target or the pointer word
# changed; the last word loaded through the pointer stored at 0x8011003C
# and the first sixteen words copied to a ring (word_ring_copy); then the
# EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    lui   $t0, 0x7E57
    sw    $t0, 0x20($k1)
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    addiu $t0, $k1, 0x24
    sw    $t0, 0x10($k1)
2:  sw    $t4, 0x3C($k1)         # the word through the pointer as it stands
    lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    word_ring_copy 16
    epc_ring_handler logs

    .balign 4
rows:                            # outer laps, the row's word, switch
    .word 400, 0x80110010, 0
    .word 400, 0x80110040, 0
    .word 300, 0x80110010, 1
    .word 300, 0x80110044, 1
    .word 350, 0x80110048, 2
    .word 400, 0x80110010, 0
rows_end:
targets:
    .word 0x80110020, 0x80110024
