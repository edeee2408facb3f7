# Timer 2 interrupts landing in a loop whose sums and shifts read registers
# of both sorts at once: a checksum's CPU-mode scalar other than its value
# (times 31 plus a loaded word) summed with a loaded halfword, a masked byte
# and a counter (kinds their values decide) in either order, subtracted
# both ways and negated from r0; shifted by constants and by registers (a
# negative value shifted right among them); a fraction's scalar (a shift
# right of a value with low bits set) summed with a kind's register; sums
# of registers that carry nothing; a destination that is a source; stored
# as words and halves and loaded back. The handler logs each EPC as
# interp_block_irq's does; the words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    li    $s2, 3000
    li    $t2, 0x7FFFFFF0        # its first sum with the word goes past 32 bits: a scalar apart
    ori   $t0, $zero, 0x1234     # both halves precise: CPU mode's kind with its value's scalar
    ori   $a1, $zero, 5
    sw    $t0, 0($s3)
    sh    $t0, 8($s3)
loop:
    lw    $t0, 0($s3)
    sll   $t1, $t2, 5
    subu  $t2, $t1, $t2
    addu  $t2, $t2, $t0
    lh    $a0, 8($s3)
    addiu $a1, $a1, 3
    andi  $a2, $t2, 0xFF
    addu  $t3, $t2, $a0
    addu  $t4, $a1, $t2
    subu  $t5, $a2, $t2
    subu  $t6, $t2, $a1
    subu  $t7, $zero, $t2
    addu  $t3, $t3, $a2          # into a source
    sra   $t8, $t2, 3
    sll   $t9, $t3, 2
    srl   $v0, $t7, 1
    srav  $v1, $t4, $a2
    sllv  $a3, $t5, $a0
    addu  $t8, $t8, $a0
    sra   $s4, $a0, 2            # a fraction's scalar, of no kind
    addu  $s5, $s4, $a2
    subu  $s5, $s5, $s4
    xor   $s6, $t2, $t3
    xor   $s7, $t4, $t5
    addu  $s6, $s6, $s7          # carrying nothing
    sll   $s7, $s6, 3
    sw    $t8, 4($s3)
    sw    $s5, 12($s3)
    sh    $v0, 8($s3)
    sw    $t9, 16($s3)
    sw    $v1, 20($s3)
    sw    $a3, 24($s3)
    sw    $s7, 28($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    sw    $t6, 0($s3)            # delay slot store: the word read back next pass

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
