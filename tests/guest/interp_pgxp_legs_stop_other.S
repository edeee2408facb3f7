# Timer 2 interrupts landing in legs as interp_pgxp_legs_dead_kinds's, where
# the leg before the 32nd-count one (the leg a run most often begins in)
# also gives two registers other kinds for a while, at the places of that
# leg's steps into registers dead at every leg's entry and of a step whose
# kind it replays, and sets them back to LUIs' kinds before its end; the
# 32nd-count leg, which writes neither, stores both past its shift of 0
# (rings by outer pass at 0x80110E00 and 0x80111200 on), beside a register
# only it writes, a LUI's kind until the stores (0x80110A00 on). At a stop
# before the shift, those two keep the kinds they entered the leg with.
# The two registers and the count land at 0x80110800 on, four words a row,
# as the row ends; the handler saves the two and the third at each
# interrupt as a system's handler saves those it finds.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 9001

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 4
    addu  $t1, $t1, $s5
    lw    $t7, 0($t1)
    lui   $t0, 0x8000
    or    $t0, $t0, $t7          # the mask, its top bit set
    lw    $t5, 4($t1)            # the count's start
    lw    $t6, 8($t1)            # and end
    li    $s2, 2000
    lui   $s7, 0x1357
    lui   $s6, 0x2468
outer:
    move  $a0, $t5
    li    $a1, -5
    and   $v0, $a1, $t0
first:
    xor   $v0, $v0, $a0
    addiu $v0, $v0, -1
    and   $v0, $v0, $a1
    bltz  $v0, first             # never taken: the mask's top bit is set
    and   $v0, $a1, $t0
    addiu $a0, $a0, -1
    beq   $a0, $t6, done
    nop
next:
    xori  $a1, $a0, 1
    and   $t8, $a1, $t0          # a third such register, stored as it stands
    sw    $t8, 0x900($s3)
    addiu $s7, $a0, 0x7FFF       # other kinds for a while
    li    $t8, 3
    xor   $s6, $a0, $a1
    and   $v0, $a1, $t0
    xor   $v0, $v0, $a0
    addiu $v0, $v0, -1
    and   $v0, $v0, $a1
    bltz  $v0, first
    and   $v0, $a1, $t0
    lui   $v0, 0x1234            # kinds other than the steps before leave
    lui   $a1, 0xFFFF
    and   $v0, $v0, $a1
    lui   $s7, 0x1357            # the kinds every leg begins with
    lui   $s6, 0x2468
    andi  $t2, $a0, 31
    beq   $t2, $zero, rare
    addiu $a0, $a0, -1
    bne   $a0, $t6, next
    nop
    b     done
    nop
rare:
    xori  $a1, $a0, 3
    lui   $a2, 0x5678            # this leg's alone
    and   $v0, $a1, $t0
    xor   $v0, $v0, $a0
    addiu $v0, $v0, 0x7FFF
    slt   $t4, $a0, $a0
    sll   $t3, $t4, 2            # a shift of 0 the steady steps stop before
    andi  $t9, $s2, 0xFF         # by outer pass: the last passes' copies
    sll   $t9, $t9, 2
    addu  $t9, $t9, $s3
    sw    $a2, 0xA00($t9)
    sw    $s7, 0xE00($t9)
    sw    $s6, 0x1200($t9)
    move  $a2, $t7
    addiu $v0, $v0, 5
    and   $v0, $v0, $a1
    xor   $v0, $v0, $a0
    addiu $v0, $v0, -3
    or    $v0, $v0, $a1
    addiu $v0, $v0, 1
    lui   $v0, 0x1234
    bne   $a0, $t6, next
    nop
done:
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    sll   $t1, $s4, 4
    addu  $t1, $t1, $s3
    sw    $v0, 0x800($t1)
    sw    $a1, 0x804($t1)
    sw    $a0, 0x808($t1)
    sw    $s2, 0x80C($t1)
    addiu $s4, $s4, 1
    li    $t1, 4
    bne   $s4, $t1, row
    nop

    timer2_irq_stop

# The seeds: the mask's low bits, the count's start and end (a count crossing a
# 16-bit line in the third row), a row each.
table:
    .word 0x00000000, -6, -29, 0
    .word 0x7FFFFFFF, -6, -40, 0
    .word 0x0000FFFF, -32760, -32790, 0
    .word 0x00010000, -6, -29, 0

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves the two registers and the
# copy (at 0x80001000, 0x80001400 and 0x80001800 on, by interrupt) as a
# system's handler saves the registers it finds.
    epc_ring_handler handler, $v0, $a1, $a2
