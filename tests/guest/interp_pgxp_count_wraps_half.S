# Timer 2 interrupts landing in a self-loop that keeps a byte count in a
# word beside a masked half, as csmith's compilers leave it: it loads the
# half, masks it with 9 and stores the result through a pointer (of one
# precise half, or both where the mask leaves 0), then loads the count's
# word, subtracts 1 and masks the result to a byte, stored back. The count
# wraps every 256 passes, its word then stored of another kind for a pass.
# The sum carries a scalar and the masks none, so the register still holds
# the sum's scalar at the masked half's store. Each row enters the loop
# with a half (of a word of precise halves) and a count; the handler flips
# bit 3 of the half (the first mask's kind moves with it) and logs each EPC
# as interp_block_irq's does. Each row's registers and words land at
# 0x80110800 on, four words a row; the loop's words are at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .macro row half, count
    li    $t2, \half
    jal   run_row
    li    $t3, \count
    .endm
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $s6, $s5, 0x800        # each row's words
    addiu $a2, $s5, 0x48         # the masked half's pointer
    move  $s3, $ra
    move  $v0, $zero
    row   0x90CC, 0x05           # a mask of one precise half, the count wrapping soon
    row   0x0009, 0xFC           # a mask that keeps the half: both halves
    row   0x0000, 0x00           # the count wrapping at once
    row   0x1234, 0x80
    row   0x90C4, 0x01
    row   0x0001, 0xFF
    move  $ra, $s3

    timer2_irq_stop

# A row: the half's word (of precise halves, as LUI and ORI leave it) and
# the count stored where the loop loads them; then the loop and the row's words.
run_row:
    sw    $t2, 0x40($s5)
    sw    $t3, 0x44($s5)
    li    $s2, 700
self:
    lhu   $v0, 0x40($s5)
    nop
    andi  $v0, $v0, 9
    sw    $v0, 0($a2)            # the masked half, the sum's scalar left in the register
    lw    $v0, 0x44($s5)
    nop
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFF
    sw    $v0, 0x44($s5)         # the count, a byte kept in a word
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    lw    $t5, 0x48($s5)
    lw    $t3, 0x44($s5)
    sw    $v0, 0($s6)
    sw    $t5, 4($s6)
    sw    $t3, 8($s6)
    sw    $t2, 12($s6)
    jr    $ra
    addiu $s6, $s6, 16

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8011
    lw    $k0, 0x40($k1)
    nop
    xori  $k0, $k0, 0x8          # (its halves as precise as before)
    sw    $k0, 0x40($k1)         # the half's mask moved
    epc_ring_handler name=log
