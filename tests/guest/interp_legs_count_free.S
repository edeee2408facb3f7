# The loop a csmith program's signed 64-bit sum leaves: its first block sums
# and tests (an SLTU carry, XORs, ANDs, the sign), reads the handler's count
# of timer 2 interrupts (at 0x80000100) and loads a pointer, going on by a
# BLTZ either to a block of a branch and its slot, an SW through that
# pointer, or, where the sign is clear, to a block of two steps taking the
# sum before that branch. Runs of either of those blocks add nothing to the
# count; the first block's adds for the whole time round. For each row of a
# table (the low word, its step, the high word's step, the mask the sign is
# taken of) the loop runs until the count reaches the row's bound, the row's
# registers then stored at 0x80110800 on, eight words a row; the stored word
# is at 0x80110048. The handler logs each EPC as interp_block_irq's does.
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
    li    $s2, 0                 # the handler's count the loop waits for
    addiu $t6, $s6, 0x48
    sw    $t6, 0x44($s6)         # the pointer the first block loads
    lui   $t8, 0x8000
    timer2_irq_start 0x1234

row:
    lw    $a1, 0($s3)            # the low word
    lw    $t7, 4($s3)            # its step
    lw    $a2, 8($s3)            # the high word's step
    lw    $a3, 12($s3)           # the mask
    move  $a0, $zero
    addiu $s2, $s2, 8
first:
    xor   $t0, $a0, $a3
    and   $v0, $t0, $t8
    xor   $v0, $v0, $a0
    addu  $t2, $a1, $t7
    sltu  $t1, $t2, $a1
    addu  $v0, $v0, $a2
    addu  $v0, $t1, $v0
    xor   $v0, $v0, $a3
    and   $v0, $v0, $t0
    lw    $t5, 0x100($s1)
    addu  $t0, $a0, $a2
    sltu  $t9, $t5, $s2          # on while under the row's bound
    lw    $t5, 0x44($s6)
    bltz  $v0, back
    nop
    move  $a1, $t2
    addu  $a0, $t1, $t0
back:
    bnez  $t9, first
    sw    $a1, 0($t5)

    sw    $v0, 0($s5)
    sw    $a0, 4($s5)
    sw    $a1, 8($s5)
    sw    $t0, 12($s5)
    sw    $t1, 16($s5)
    sw    $t2, 20($s5)
    lw    $t6, 0x48($s6)
    sw    $t6, 24($s5)
    addiu $s3, $s3, 16
    bne   $s3, $s4, row
    addiu $s5, $s5, 32

    timer2_irq_stop

    .align 2
rows:
    .word 0xF547C474, 0x5440C93B, 0xD65B2705, 0x29A4D8FA   # the sign always set: two blocks round
    .word 0x00001234, 0x00000007, 0x00000001, 0x00000000   # the sign clear: all three, the sum stepped
    .word 0xFFFFFF00, 0x00000010, 0x7FFFFFFF, 0x80000000   # the sign turning as the sum carries
    .word 0x00000005, 0x00010001, 0xFFFFFFFF, 0x40000000
rows_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
