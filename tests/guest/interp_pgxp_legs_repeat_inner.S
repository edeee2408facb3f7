# Two blocks as a csmith program's loop that never ends leaves them: an
# inner loop on itself counts a byte down from the row's count, turns a
# register by XOR with a sign-extended byte each pass, sign-extends it by
# shifts of 24, XORs a constant into it and ORs that into a sum; the outer
# block sets the count again and goes back while a register no step writes
# holds (for good: the handler leaves the loop once the row's interrupts
# are counted). Where the count is odd the outer loop begins as it began
# only every other time round. For each row of a table (the turning byte's
# word, the constant, the count, the register's start, the sum's start) the
# loop runs, each row's registers then stored at 0x80110800 on, eight words
# a row. The handler copies the words at 0x80110000 on into a ring at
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
    la    $s3, rows
    la    $s4, rows_end
    li    $s2, 0                 # the handler's count that ends the row
    li    $t1, 1                 # the loop's test, which no step writes
    timer2_irq_start 0x4000

row:
    lw    $t0, 0($s3)            # the turning byte's word
    lw    $a2, 4($s3)            # the constant
    lw    $t3, 8($s3)            # the count
    lw    $a0, 12($s3)           # the register's start
    lw    $a1, 16($s3)           # the sum's start
    sw    $t0, 0x60($s6)
    lb    $a3, 0x60($s6)
    move  $v0, $t3
    addiu $s2, $s2, 48
inner:
    xor   $a0, $a0, $a3
    sll   $v1, $a0, 24
    sra   $v1, $v1, 24
    addiu $v0, $v0, -1
    xor   $v1, $v1, $a2
    andi  $v0, $v0, 0xff
    bnez  $v0, inner
    or    $a1, $a1, $v1
    bnez  $t1, inner
    move  $v0, $t3
done:
    sw    $v0, 0($s5)
    sw    $v1, 4($s5)
    sw    $a0, 8($s5)
    sw    $a1, 12($s5)
    sw    $a2, 16($s5)
    sw    $a3, 20($s5)
    sw    $t0, 24($s5)
    sw    $t3, 28($s5)
    addiu $s3, $s3, 20
    bne   $s3, $s4, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    .align 2
rows:
    .word 0x5A, -6142, 27, 0, 0
    .word 0xC3, -6142, 27, 0, 0x100
    .word 0x80, 0x7FFF, 9, 0x12, 0
    .word 0x7F, -1, 28, 0, 0
    .word 0x01, 0x8000, 5, 0x10000, 0x80000000
    .word 0xFF, -6142, 31, 0x7F, 0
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
