# Loops on themselves that store on every pass and whose values turn back
# and forth, so that each pair of passes leaves registers and words as it
# found them, under timer 2 interrupts.
# First a loop shaped as C compilers leave a program's last loop: a sum
# folded into a register by XOR and stored, a word loaded and stored back
# onto itself, the sum's step set again. Then one that loads a word, folds
# it into a register, turns another by a word's value and stores it there,
# and a byte of the fold beside it: while the turn is 0 each pair of passes
# leaves it as found; while it is not the fold moves on every pair, though
# a pair entered with the word the next pass stores leaves the registers as
# found (the word not). Each loop runs until the handler's count of entries
# reaches s6 (the handler's registers go back as it returns: it leaves
# words alone).
# The handler's rows by entry: 0 clears the turn; 1 sets it and stores in
# the second loop's word the value its next pass stores; 2 clears it and
# adds 0x10001 to the first loop's loaded word; 3 stores v1's low half
# into the first loop's sum word and a byte beside the fold's. Then it
# counts and logs each EPC as interp_block_irq's does. Results at
# 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 0x5A5A0000
    sw    $t0, 8($s3)
    li    $t0, 0x00012345
    sw    $t0, 0x10($s3)
    li    $t0, 0x1234
    sw    $t0, 0x20($s3)
    sw    $zero, 0x30($s3)       # the turn
    li    $t0, 0x00330000
    sw    $t0, 0x34($s3)
    li    $t0, 0x44
    sw    $t0, 0x38($s3)
    li    $s6, 40

    timer2_irq_start 12345

    lw    $v1, 8($s3)
    lw    $v0, 0x10($s3)
    li    $a0, -1
loop_a:
    addu  $v0, $v0, $a0
    xor   $v1, $v1, $v0
    sw    $v1, 8($s3)
    lw    $v0, 0x10($s3)
    lw    $t1, 0x100($s1)
    li    $a0, 1
    sltu  $t1, $t1, $s6
    bne   $t1, $zero, loop_a
    sw    $v0, 0x10($s3)         # slot: the word onto itself
    sw    $v1, 0x40($s3)
    sw    $v0, 0x44($s3)

    li    $s6, 100
    lw    $v0, 0x20($s3)
    li    $v1, 0x00770000
loop_b:
    lw    $t0, 0x20($s3)
    lw    $t2, 0x30($s3)
    xor   $v1, $v1, $t0          # folds the word as it stood
    xor   $v0, $v0, $t2          # turns by the word's value
    lw    $t0, 0x38($s3)         # (words no store makes: t0 and t2
    lw    $t2, 0x34($s3)         # end each pass the same)
    sw    $v0, 0x20($s3)
    lw    $t1, 0x100($s1)
    nop
    sltu  $t1, $t1, $s6
    bne   $t1, $zero, loop_b
    sb    $v1, 0x25($s3)         # slot: a byte of the fold
    sw    $v1, 0x48($s3)
    sw    $v0, 0x4C($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the entries before this one
    lui   $k1, 0x8011
    andi  $k0, $k0, 3
    beq   $k0, $zero, row0
    addiu $k0, $k0, -1           # slot
    beq   $k0, $zero, row1
    addiu $k0, $k0, -1           # slot
    beq   $k0, $zero, row2
    nop
    sh    $v1, 8($k1)            # row 3
    j     ring_handler
    sb    $v1, 0x26($k1)         # slot
row0:
    j     ring_handler
    sw    $zero, 0x30($k1)       # slot
row1:
    lui   $k0, 0x00FF
    sw    $k0, 0x30($k1)
    xor   $k0, $v0, $k0          # as the next pass stores it
    j     ring_handler
    sw    $k0, 0x20($k1)         # slot
row2:
    sw    $zero, 0x30($k1)
    lw    $k0, 0x10($k1)
    lui   $k1, 0x0001
    addiu $k1, $k1, 1
    addu  $k0, $k0, $k1
    lui   $k1, 0x8011
    j     ring_handler
    sw    $k0, 0x10($k1)         # slot
    epc_ring_handler ring_handler
