# A nest of loops as C compilers make them (interp_cycle_self_kinds.S's,
# 3000 outer passes) around a count down by one on itself (an ADDIU of -1,
# a sum reading its result, an ANDI of its low byte, a BNE and an AND in
# the delay slot) entered on every outer pass, its start a word of a table
# no store writes (each start of one kind), picked by the outer count's low
# bits: mostly 12, but 0 and 0x10000 on two passes of eight, whose first
# step borrows from the upper half and which the mask takes to 0xFF. Timer
# 1's events (its line masked) end the runs of legs often, many of them at
# the count's own top, the next run beginning there. After each count the
# sums and the count are stored by pass at 0x80110300, 0x80110380 and
# 0x801103C0 on. Timer 2 interrupts land among the passes. The handler at
# 0x80000080 copies the words at 0x80110000 on into a ring at 0x80111000
# (word_ring_copy), counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200; the nest's sums land at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .include "cycle_nest.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    timer2_irq_start 0x1234
    li    $t0, 0x0800           # timer 1's line, masked: its events end runs often
    sw    $t0, 0x1118($s0)
    li    $t0, 0x58
    sw    $t0, 0x1114($s0)
    cycle_nest_data
    la    $s5, starts
    move  $t8, $zero
    li    $t7, -1
    move  $t5, $zero
    li    $s4, 3000
outer:
    cycle_nest_copy_words
    andi  $t0, $s4, 7            # the start, by the outer count's low bits
    sll   $t0, $t0, 2
    addu  $t0, $t0, $s5
    lw    $v0, 0($t0)
    andi  $t1, $s4, 0x7C
    addu  $t1, $t1, $s3
down:
    addiu $v0, $v0, -1
    addu  $t5, $t5, $v0          # reads the count before its mask
    andi  $v0, $v0, 0xFF
    bne   $v0, $zero, down
    and   $t7, $t7, $s4          # delay slot
    sw    $t7, 0x300($t1)
    sw    $t5, 0x380($t1)
    sw    $v0, 0x3C0($t1)
    or    $t7, $t7, $s4
    cycle_nest_middle

    sw    $zero, 0x1114($s0)     # timer 1 stopped
    cycle_nest_end 1

starts:
    .word 12, 12, 12, 0, 12, 0x10000, 12, 12

    handler_vector               # copied to 0x80000080

handler:
    word_ring_copy 32            # the words as the interrupt found them
    lui   $k1, 0x8000
    epc_ring_log
    la    $k1, down
    subu  $k1, $k0, $k1
    sltiu $k1, $k1, 16
    beq   $k1, $zero, back
    nop
    andi  $k1, $s4, 1            # in the count: it begins again from 0 or 0x10000
    sll   $k1, $k1, 3
    addu  $k1, $k1, $s5
    lw    $v0, 12($k1)
    la    $k0, down
back:
    jr    $k0
    rfe
