# Timer 2 interrupts landing in a self-loop that keeps a narrow count as
# csmith's compilers leave it: it stores the count as the mask left it,
# loads the word it came from, adds 3 and masks the sum to a byte. The sum
# carries a scalar and the mask none, so the stored register still holds
# the sum's scalar, live where the mask kept the sum's value (an integer
# shadow's store then). Each row enters the loop with a word of precise
# halves whose sum the mask keeps or not, and whose low half carries or
# not; the handler flips a bit of that word (the mask's kind and whether
# the scalar stays live move with it) and logs each EPC as
# interp_block_irq's does. Each row's registers and words land at
# 0x80110800 on, four words a row; the loop's words are at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .macro row hi, lo
    lui   $t2, \hi
    jal   run_row
    ori   $t2, $t2, \lo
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
    move  $s3, $ra
    move  $v0, $zero
    row   0x0000, 0x0002         # a sum the mask keeps: its scalar live for the value
    row   0xFFFF, 0xFFFF         # a sum whose low half carries, which the mask keeps
    row   0x0000, 0x0072
    row   0xFFFF, 0xFFF8         # a sum the mask does not keep
    row   0x0000, 0x0010
    row   0x0000, 0xFFFE         # a carry out of the low half, dropped by the mask
    row   0x0000, 0x0002
    row   0xFFFF, 0xFFFF
    row   0x0000, 0x0031
    move  $ra, $s3

    timer2_irq_stop

# A row: the word (of precise halves) built as LUI and ORI leave it, stored
# where the loop loads it; then the loop and the row's words.
run_row:
    sw    $t2, 0x40($s5)
    li    $s2, 300
self:
    sw    $v0, 0x48($s5)         # the count as the mask left it
    lw    $v0, 0x40($s5)
    nop
    addiu $v0, $v0, 3
    andi  $v0, $v0, 0xFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    lw    $t5, 0x48($s5)
    lw    $t3, 0x40($s5)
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
    xori  $k0, $k0, 0x800        # (its halves as precise as before)
    sw    $k0, 0x40($k1)         # the word's sum moved
    epc_ring_handler name=log
