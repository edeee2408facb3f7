# Timer 2 interrupts landing in legs whose two registers each leg writes
# before any step reads them (a count's bits masked and summed, as a
# generated program's search loop does): the first leg sets them, the next
# makes them again from the count, the one after sets them to kinds other
# than those, and every 32nd count a leg makes them from the count through
# a shift of 0 between its steps; each outer pass runs the count down from
# the row's start to its end, for each row of a table of seeds (the mask,
# the count's start and end); the next leg also stores a third register
# such a leg writes, at 0x80110900. The two registers and the count land at
# 0x80110800 on, four words a row, as the row ends; the handler saves the
# two registers at each interrupt as a system's handler saves those it finds.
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
    li    $t8, 3
    and   $v0, $a1, $t0
    xor   $v0, $v0, $a0
    addiu $v0, $v0, -1
    and   $v0, $v0, $a1
    bltz  $v0, first
    and   $v0, $a1, $t0
    lui   $v0, 0x1234            # kinds other than the steps before leave
    lui   $a1, 0xFFFF
    and   $v0, $v0, $a1
    andi  $t2, $a0, 31
    beq   $t2, $zero, rare
    addiu $a0, $a0, -1
    bne   $a0, $t6, next
    nop
    b     done
    nop
rare:
    xori  $a1, $a0, 3
    and   $v0, $a1, $t0
    xor   $v0, $v0, $a0
    addiu $v0, $v0, 0x7FFF
    slt   $t4, $a0, $a0
    sll   $t3, $t4, 2            # a shift of 0 the steady steps stop before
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
# interp_block_irq's handler, which also saves the two registers (at
# 0x80001000 and 0x80001400 on, by interrupt) as a system's handler saves
# the registers it finds.
    epc_ring_handler handler, $v0, $a1
