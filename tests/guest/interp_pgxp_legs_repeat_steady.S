# A csmith program's loop that never ends, as blocks: a count g in a word
# set to 0 and tested, then for each g below the row's bound an inner loop
# on itself storing a halfword at t + 2 * (10 * g + j) for j below the
# row's count (g loaded again each pass), then g stepped through its word
# and tested (for good: the handler leaves the loop once the row's
# interrupts are counted). Each time round begins as the last began, the
# inner loop's passes more than a lap counted pass by pass may hold. For
# each row of a table (the halfword, the inner count, the bound) the loop
# runs, each row's registers then stored at 0x80110800 on, eight words a
# row. The handler copies the words at 0x80110000 on into a ring at
# 0x80111000 (word_ring_copy) and logs four registers where it lands (at
# 0x80110100 on).
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    addiu $a2, $s6, 0x40         # t
    la    $s3, rows
    la    $s4, rows_end
    li    $s2, 0                 # the handler's count that ends the row
    timer2_irq_start 0x4000

row:
    lw    $t0, 0($s3)            # the halfword
    lw    $a3, 4($s3)            # the inner count
    lw    $t1, 8($s3)            # the bound
    move  $v1, $s6
    addiu $s2, $s2, 48
again:
    sw    $zero, 0x10($v1)
    lw    $v0, 0x10($v1)
    nop
    sltu  $v0, $v0, $t1
    beqz  $v0, again
    nop
each:
    move  $a0, $zero
inner:
    lw    $a1, 0x10($v1)
    nop
    sll   $v0, $a1, 2
    addu  $v0, $v0, $a1
    sll   $v0, $v0, 1
    addu  $v0, $v0, $a0
    sll   $v0, $v0, 1
    addu  $v0, $a2, $v0
    addiu $a0, $a0, 1
    sh    $t0, 0($v0)
    bne   $a0, $a3, inner
    nop
    lw    $v0, 0x10($v1)
    nop
    addiu $v0, $v0, 1
    sw    $v0, 0x10($v1)
    lw    $v0, 0x10($v1)
    nop
    sltu  $v0, $v0, $t1
    bnez  $v0, each
    nop
    b     again
    nop
done:
    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a0, 8($s5)
    sw    $a1, 12($s5)
    sw    $a2, 16($s5)
    sw    $a3, 20($s5)
    sw    $t0, 24($s5)
    sw    $t1, 28($s5)
    addiu $s3, $s3, 12
    bne   $s3, $s4, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    .align 2
rows:
    .word 5, 10, 3
    .word 0x7FFF, 9, 2
    .word 0x8001, 10, 4
    .word 0xFFFF, 7, 5
    .word 0, 10, 3
rows_end:

    handler_vector               # copied to 0x80000080

handler:
    word_ring_copy 32            # the words as the interrupt found them
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    sw    $v0, 0x100($k0)
    sw    $a0, 0x200($k0)
    sw    $a1, 0x300($k0)
    sw    $v1, 0x400($k0)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    addiu $k0, $k0, 1            # the count as the ring handler leaves it
    sltu  $k0, $k0, $s2
    bnez  $k0, 3f
    nop
    la    $k0, done              # the row's interrupts counted: out of the loop
    mtc0  $k0, $14
3:  epc_ring_handler logs
