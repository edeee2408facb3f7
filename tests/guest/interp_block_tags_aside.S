# A loop that calls a routine of five lines begun mid-line, then one of
# four others picked by the bits of a shift register: three lie 4 KB on
# from the routine's lines and evict its first two lines, its next two or
# all five, the fourth lies on the loop's own lines; mostly the first two,
# in no fixed order, one pass in sixteen any of the four. So the routine's
# lines hold, at its call, one of four sets of tags, and its misses and
# the lines their refills make change with them. Timer 2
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

    li    $s2, 3000
    la    $s3, data
    la    $s4, evictors
    li    $s7, 0xACE1
pass:
    # The shift register's step: s7 >> 1, the taps in where bit 0 was set.
    andi  $t0, $s7, 1
    subu  $t0, $zero, $t0
    andi  $t0, $t0, 0xB400
    srl   $s7, $s7, 1
    xor   $s7, $s7, $t0
    jal   five
    addu  $t1, $t1, $s2          # delay slot
    # Mostly the first two in turn as bit 0 has them, now and then the others.
    andi  $t0, $s7, 0x3C
    beq   $t0, $zero, 1f
    andi  $t0, $s7, 3            # delay slot
    andi  $t0, $t0, 1
1:  sll   $t0, $t0, 2
    addu  $t0, $t0, $s4
    lw    $t0, 0($t0)
    lw    $t9, 0($s3)
    jalr  $t0
    xor   $t2, $t1, $t9          # delay slot
    sw    $v0, 8($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    xor   $t1, $t1, $v0          # delay slot
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

# On the loop's own lines: evicts none of the routine's.
near:
    addu  $v0, $t1, $t2
    jr    $ra
    xor   $v0, $v0, $t9          # delay slot

    .align 4
data:
    .word 0x12345677, 0, 0, 0
evictors:
    .word evict_front, evict_back, evict_all, near

    # Clear of the loop's own lines, which hit.
    .balign 4096
    .space 0x800
# Five lines: eighteen words from a line's third word on.
    .word 0, 0
five:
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
    jr    $ra
    xor   $v0, $v0, $t8          # delay slot

# Two lines on the routine's first two, from the first's first word.
    .org  five - 8 - _start + 0x1000
evict_front:
    subu  $t3, $t3, $t1
    xor   $v0, $t3, $t2
    sll   $t5, $v0, 1
    addu  $v0, $v0, $t5
    or    $t4, $t4, $v0
    srl   $t5, $t4, 2
    jr    $ra
    addu  $v0, $v0, $t5          # delay slot
# Two lines on the routine's next two, from the third's second word.
    .word 0
evict_back:
    addu  $t3, $t3, $t2
    or    $v0, $t3, $t1
    srl   $t5, $v0, 1
    xor   $v0, $v0, $t5
    and   $t4, $t4, $v0
    jr    $ra
    addiu $v0, $v0, 3            # delay slot

# All five lines, from the first's second word.
    .org  five - 8 - _start + 0x2000
    .word 0
evict_all:
    xor   $t3, $t3, $t1
    addu  $v0, $t3, $t2
    sll   $t5, $v0, 2
    subu  $v0, $v0, $t5
    or    $t4, $t4, $t3
    nor   $t5, $t4, $v0
    srl   $t5, $t5, 4
    addu  $v0, $v0, $t5
    xor   $t3, $t3, $t5
    addiu $t4, $t4, 7
    sltu  $t5, $t4, $t3
    addu  $v0, $v0, $t5
    subu  $t5, $t3, $t4
    sra   $t5, $t5, 1
    or    $v0, $v0, $t5
    addu  $t3, $t3, $v0
    xor   $v0, $v0, $t4
    jr    $ra
    addu  $v0, $v0, $t3          # delay slot
