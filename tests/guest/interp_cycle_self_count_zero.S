# An outer loop entering a count down by one on itself (an ADDIU of -1,
# a sum reading its result, an ANDI onto itself, a BNE of zero), its count
# loaded from a table: every other entry begins at 0, which wraps
# to the mask's top, while timer 2 interrupts land among the passes and
# the handler runs a count of that shape of its own. The handler at
# 0x80000080 counts entries at 0x80000100 and logs each EPC in a ring at
# 0x80000200. The data words are at 0x80010F00.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s4, 0x8001
    ori   $s4, $s4, 0x0F00
    lui   $v1, 0x0F0F
    ori   $v1, $v1, 0xF0F0
    lui   $a2, 0x3C3C
    ori   $a2, $a2, 0xC3C3
    move  $t5, $zero
    move  $t2, $zero
    li    $s2, 3000
    li    $t0, 3                 # the counts' table: 3, 0, 5, 0 as words
    sw    $t0, 0x40($s4)
    sw    $zero, 0x44($s4)
    li    $t0, 5
    sw    $t0, 0x48($s4)
    sw    $zero, 0x4C($s4)

    timer2_irq_start 0x2345

outer:
    andi  $t6, $s2, 3            # the count from the table: 0 on every other entry
    sll   $t6, $t6, 2
    addu  $t6, $t6, $s4
    lw    $v0, 0x40($t6)
    nop
    addiu $t2, $t2, 1
    andi  $t2, $t2, 0xFF
inner:
    addiu $v0, $v0, -1
    addu  $t5, $t5, $v0          # reads the count's result before its mask
    andi  $v0, $v0, 0xFF
    bne   $v0, $zero, inner
    and   $v1, $v1, $a2          # delay slot
    sw    $v1, 0($s4)
    sw    $t5, 4($s4)
    sw    $t2, 8($s4)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    li    $t0, 1
    sw    $t0, 0x1C($s4)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    sw    $v0, 0x140($k1)
    sw    $t5, 0x144($k1)
    li    $v0, 5
    move  $t5, $zero
own:                             # the handler's count of the same shape
    addiu $v0, $v0, -1
    addu  $t5, $t5, $v0
    andi  $v0, $v0, 0xFF
    bne   $v0, $zero, own
    nop
    sw    $t5, 0x148($k1)
    lw    $v0, 0x140($k1)
    lw    $t5, 0x144($k1)
    epc_ring_log
    nop
    jr    $k0
    rfe
