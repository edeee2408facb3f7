# Self-loops as C compilers leave them: a test of two words read through a
# pointer the loop remakes on every pass from a constant (its sum with a
# LUI base, then the pointer's register loaded over), ORed for the branch,
# beside an AND of a moving count by a loaded mask: both bitwise results
# left for the next pass to write before it reads them, their halves as
# their values decide, the last passes stopped part-way by a shift of 0;
# and a loop whose ADDIU overwrites a register an ANDI of a constant leaves
# with one precise half, and the same storing it between the two. Timer 2 interrupts land among the passes. The
# handler at 0x80000080 counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200. The data words are at 0x80010F00, the results at
# 0x80010F40.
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
    srl   $t5, $s2, 4            # 0 on the last passes
    addiu $s2, $s2, -1
    bne   $s2, $zero, ends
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

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
