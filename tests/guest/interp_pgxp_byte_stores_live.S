# Timer 2 interrupts landing in loops that store bytes into RAM words whose
# shadows are live, of precise halves: a self-loop and a loop of two blocks
# (a branch over one of its stores), each storing a byte at every offset
# of its words from a sum whose kind turns as its low half carries, from
# a word it loads and from a shift of the sum. Each SB takes its byte into
# its word's value and drops the precise half it falls in. The handler
# stores the words again with precise halves (built by LUI and ORI) at each
# interrupt and logs each EPC as interp_block_irq's does. Each row's
# registers land at 0x80110800 on, four words a row; the stored words are
# at 0x80110040 to 0x80110060, the loaded one at 0x80110080.
    .set noreorder
    .include "psx.inc"
    .macro row seed, count
    li    $t1, \seed
    jal   run_row
    li    $s2, \count
    .endm
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $s6, $s5, 0x800        # each row's words
    move  $s3, $ra
    jal   refill
    nop
    lui   $t0, 0x0003            # the loaded word: precise halves
    ori   $t0, $t0, 0x7FF1
    sw    $t0, 0x80($s5)
    row   0x0000, 400
    row   0x7FF0, 300
    row   0xFFF0, 500
    row   0x0101, 200
    move  $ra, $s3

    timer2_irq_stop

# The stored words again, each of precise halves (k0, k1 only).
refill:
    lui   $k0, 0x1234
    ori   $k0, $k0, 0x5678
    sw    $k0, 0x40($s5)
    lui   $k0, 0x00FF
    ori   $k0, $k0, 0x0102
    sw    $k0, 0x44($s5)
    lui   $k0, 0x8000
    ori   $k0, $k0, 0xFFFF
    sw    $k0, 0x48($s5)
    lui   $k0, 0x0001
    ori   $k0, $k0, 0x0001
    sw    $k0, 0x4C($s5)
    sw    $k0, 0x50($s5)
    sw    $k0, 0x54($s5)
    jr    $ra
    sw    $k0, 0x58($s5)

# A row: the self-loop, then the loop of two blocks, then the row's registers.
run_row:
    move  $t4, $s2
self:
    lw    $t0, 0x80($s5)
    nop
    addu  $t1, $t1, $t0          # its low half carries now and then
    sb    $t1, 0x40($s5)
    sb    $t0, 0x41($s5)
    srl   $t2, $t1, 8
    sb    $t2, 0x42($s5)
    sb    $t1, 0x47($s5)
    sb    $t2, 0x49($s5)
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    sb    $t0, 0x4E($s5)
    move  $s2, $t4
legs:
    lw    $t0, 0x80($s5)
    andi  $t3, $s2, 1
    addu  $t1, $t1, $t0
    sb    $t1, 0x50($s5)
    beq   $t3, $zero, over
    srl   $t2, $t1, 16
    sb    $t2, 0x53($s5)
    sb    $t0, 0x55($s5)
over:
    sb    $t1, 0x56($s5)
    addiu $s2, $s2, -1
    bne   $s2, $zero, legs
    sb    $t2, 0x5B($s5)
    sw    $t1, 0($s6)
    sw    $t2, 4($s6)
    sw    $t0, 8($s6)
    sw    $t3, 12($s6)
    jr    $ra
    addiu $s6, $s6, 16

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8011
    lui   $k0, 0x1234
    ori   $k0, $k0, 0x5678
    sw    $k0, 0x40($k1)
    lui   $k0, 0x00FF
    ori   $k0, $k0, 0x0102
    sw    $k0, 0x44($k1)
    lui   $k0, 0x8000
    ori   $k0, $k0, 0xFFFF
    sw    $k0, 0x48($k1)
    lui   $k0, 0x0001
    ori   $k0, $k0, 0x0001
    sw    $k0, 0x4C($k1)
    sw    $k0, 0x50($k1)
    sw    $k0, 0x54($k1)
    sw    $k0, 0x58($k1)
    epc_ring_handler name=log
