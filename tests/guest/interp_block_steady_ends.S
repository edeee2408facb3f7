# Self-loops as C compilers leave them: a test of two words read through a
# pointer the loop remakes on every pass from a constant (its sum with a
# LUI base, then the pointer's register loaded over), ORed for the branch,
# beside an AND of a moving count by a loaded mask: both bitwise results
# left for the next pass to write before it reads them, their halves as
# their values decide, some passes mid-run stopped part-way by a shift of 0;
# and a loop whose ADDIU overwrites a register an ANDI of a constant leaves
# with one precise half, and the same storing it between the two. Timer 2
# interrupts land among the passes. The handler at 0x80000080 counts
# entries at 0x80000100, logs each EPC in a ring at 0x80000200 and gives
# the first word the pointer reaches a shadow while the word at 0x80010F30
# is not 0 (the first of two runs of the loop, which stores its OR by run). The
# data words are at 0x80010F00, the results at 0x80010F40 (the fourteen
# ends' rows from 0x80010F50).
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8001
    ori   $s6, $s6, 0x0F00
    li    $t1, 0x2000            # the words the pointer reaches, of empty shadows
    sw    $t1, 8($s6)
    li    $t1, -0x7000
    sw    $t1, 12($s6)
    li    $t1, 0x3FFF
    sll   $t1, $t1, 4
    sw    $t1, 0x10($s6)

    timer2_irq_start 0x2345

    li    $s4, 2
lap:                             # the handler's shadows in the first lap, none in the second
    li    $t1, 0x2000
    sw    $t1, 8($s6)            # the word again with no shadow
    addiu $t1, $s4, -1
    sw    $t1, 0x30($s6)         # the handler's switch
    lw    $s5, 0x10($s6)         # the mask
    li    $s2, 0x6000
    move  $s3, $zero
ends:
    sw    $s2, 0x20($s6)
    li    $t0, 1
    sll   $t0, $t0, 3
    addu  $t0, $s6, $t0          # the pointer, remade
    lw    $t1, 0($t0)
    lw    $t0, 4($t0)            # over the pointer
    addiu $s3, $s3, 0x0C35
    or    $t1, $t1, $t0
    and   $t6, $s3, $s5
    addiu $t5, $s2, -0x3000
    srl   $t5, $t5, 4            # 0 on sixteen passes mid-run
    addiu $s2, $s2, -1
    bne   $s2, $zero, ends
    nop
    sll   $t3, $s4, 2
    addu  $t3, $s6, $t3
    sw    $t1, 0x34($t3)         # the run's OR
    addiu $s4, $s4, -1
    bne   $s4, $zero, lap
    nop
    sw    $t6, 0x40($s6)
    sw    $t1, 0x44($s6)

    lui   $s7, 0x1234
    ori   $s7, $s7, 0x5678
    li    $s2, 0x4000
    andi  $t2, $s7, 0x0F0F
    move  $s4, $zero
over:
    li    $t2, 5                 # over one precise half
    addu  $s4, $s4, $t2
    andi  $t2, $s7, 0x0F0F
    addiu $s2, $s2, -1
    bne   $s2, $zero, over
    nop
    sw    $t2, 0x48($s6)
    sw    $s4, 0x4C($s6)
    li    $s2, 0x300
stored:
    li    $t2, 5                 # stored: no steady pass
    sw    $t2, 0x24($s6)
    andi  $t2, $s7, 0x0F0F
    addiu $s2, $s2, -1
    bne   $s2, $zero, stored
    nop

    # Fourteen ends, more than a verdict keeps the steps of: a moving
    # count's bits and fields, each left for the next pass to write first,
    # one first written by a sum the pass writes over. Two laps, their ends
    # stored by lap.
    li    $s4, 2
laps:
    li    $s2, 0x0F00
many:
    addu  $t0, $s3, $s5          # a sum written over below
    addiu $s3, $s3, 0x0C35
    andi  $t0, $s3, 0x0FF0
    andi  $t1, $s3, 0x0001
    andi  $t2, $s3, 0x0002
    andi  $t3, $s3, 0x0004
    andi  $t4, $s3, 0x0008
    andi  $t5, $s3, 0x0010
    andi  $t6, $s3, 0x0020
    andi  $t7, $s3, 0x0040
    andi  $t8, $s3, 0x0080
    andi  $t9, $s3, 0x0100
    xor   $a0, $s3, $s5
    andi  $a1, $s3, 0x0300
    nor   $a2, $s3, $s5
    andi  $a3, $s3, 0x0C00
    addiu $s2, $s2, -1
    bne   $s2, $zero, many
    nop
    addiu $v1, $s4, -1
    sll   $v1, $v1, 6
    addu  $v0, $s6, $v1          # the lap's row
    sw    $t0, 0x50($v0)
    sw    $t1, 0x54($v0)
    sw    $t2, 0x58($v0)
    sw    $t3, 0x5C($v0)
    sw    $t4, 0x60($v0)
    sw    $t5, 0x64($v0)
    sw    $t6, 0x68($v0)
    sw    $t7, 0x6C($v0)
    sw    $t8, 0x70($v0)
    sw    $t9, 0x74($v0)
    sw    $a0, 0x78($v0)
    sw    $a1, 0x7C($v0)
    sw    $a2, 0x80($v0)
    sw    $a3, 0x84($v0)
    addiu $s4, $s4, -1
    bne   $s4, $zero, laps
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The EPC ring's handler, which also stores the first word the pointer
# reaches again while the switch is on, its value the same with precise
# halves.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8001
    lw    $k0, 0x0F30($k1)       # the switch
    nop
    beq   $k0, $zero, 1f
    lui   $k0, 0                 # delay slot
    ori   $k0, $k0, 0x2000       # precise halves
    sw    $k0, 0x0F08($k1)
1:  lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
