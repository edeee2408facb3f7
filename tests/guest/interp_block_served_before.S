# A loop that calls a routine of eight lines begun on its first line's
# fourth word, too many lines for the tags it keeps, whose branch goes now
# and then back to a short block on that line's first two words; a routine
# 4 KB on evicts its fifth line on every pass, so it misses there at each
# call. Picked by the bits of a shift register, another 4 KB on evicts its
# first line, and the loop then calls the short block before the routine,
# or enters the routine one word early, past the short block. So the
# routine's refills are the same on every pass, but its first line holds
# the short block's words on some passes (refilled from its first word)
# and not on others (refilled from the word before the routine's). Timer 2
# interrupts land among the passes; the handler at 0x80000080 counts
# entries at 0x80000100 and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 991

    li    $s2, 4000
    la    $s3, data
    li    $s7, 0xACE1
pass:
    # The shift register's step: s7 >> 1, the taps in where bit 0 was set.
    andi  $t0, $s7, 1
    subu  $t0, $zero, $t0
    andi  $t0, $t0, 0xB400
    srl   $s7, $s7, 1
    xor   $s7, $s7, $t0
    # The routine goes back to the short block where bits 9 and 10 are not both clear.
    andi  $t6, $s7, 0x600
    # One pass in four its first line goes.
    andi  $t0, $s7, 3
    bne   $t0, $zero, 2f
    nop
    jal   evict_first
    addu  $t2, $t2, $s2          # delay slot
    # Then, as bit 5 has it, the short block refills it from its first
    # word, or the routine's early entry from the word before the routine's.
    andi  $t0, $s7, 0x20
    bne   $t0, $zero, 1f
    nop
    jal   early
    addu  $t1, $t1, $s2          # delay slot
    b     3f
    nop
1:  jal   short
    xor   $t3, $t3, $s7          # delay slot
2:  jal   eight
    addu  $t1, $t1, $s2          # delay slot
3:  jal   evict_fifth
    xor   $t4, $t4, $v0          # delay slot
    sw    $v0, 8($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    xor   $t1, $t1, $v0          # delay slot
    sw    $t3, 12($s3)
    sw    $t4, 16($s3)
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0, 0

    # Clear of the loop's own lines, which hit.
    .org  0x800
# The short block: the first line's first two words.
short:
    jr    $ra
    addu  $v0, $v0, $t3          # delay slot
early:
    addiu $t3, $t3, 7
# Twenty-nine words from the first line's fourth word on, to the eighth
# line's end.
eight:
    addu  $t7, $t7, $t1
    xor   $t8, $t7, $t3
    sltu  $t5, $t8, $t4
    addu  $v0, $t8, $t5
    sll   $t5, $t8, 2
    subu  $t5, $t5, $t7
    or    $t8, $t8, $t5
    nor   $t5, $t8, $t1
    srl   $t5, $t5, 3
    addu  $v0, $v0, $t5
    xor   $t8, $t8, $t2
    addiu $t7, $t7, 5
    addu  $v0, $v0, $t8
    sra   $t5, $v0, 2
    subu  $v0, $v0, $t5
    addiu $v0, $v0, 9
    xor   $t9, $t9, $v0
    sll   $t5, $t9, 3
    addu  $t9, $t9, $t5
    srl   $t5, $t9, 7
    xor   $t9, $t9, $t5
    addu  $v0, $v0, $t9
    or    $t5, $t7, $t2
    subu  $v0, $v0, $t5
    sltu  $t5, $v0, $t9
    addu  $t3, $t3, $t5
    xor   $t3, $t3, $v0
    bne   $t6, $zero, short
    xor   $v0, $v0, $t3          # delay slot
# Off the routine's lines: the way back when it goes on.
    jr    $ra
    addiu $v0, $v0, 3            # delay slot

# The routine's first line, from its first word.
    .org  0x1800
evict_first:
    jr    $ra
    xor   $t2, $t2, $t1          # delay slot
# Its fifth line, from its first word.
    .org  0x1840
evict_fifth:
    addu  $t4, $t4, $t2
    jr    $ra
    or    $t4, $t4, $t1          # delay slot
