# A nest of loops as C compilers make them, around a countdown on itself
# (an ADDIU, an AND in the delay slot, 40 passes): an outer loop whose body
# copies three words, runs the countdown, then a middle loop of three
# passes, each running a five-pass copy loop on itself and testing a byte
# with a branch never taken. Timer 2 interrupts land among the passes. The
# handler at 0x80000080 counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200; the sums land at 0x80110040 on.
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

    cycle_nest_data
    move  $t8, $zero
    li    $t7, -1
    li    $s4, 3000
outer:
    lw    $a3, 0($s3)
    lw    $a2, 4($s3)
    lw    $a1, 8($s3)
    sw    $a3, 0x10($s3)
    sw    $a2, 0x14($s3)
    sw    $a1, 0x18($s3)
    sw    $s4, 0x1C($s3)
    li    $v0, 40
down:
    addiu $v0, $v0, -1
    bne   $v0, $zero, down
    and   $t7, $t7, $a2          # delay slot
    cycle_nest_middle

    sw    $t8, 0x40($s3)
    sw    $t7, 0x48($s3)
    lw    $t0, 0x20($s3)
    sw    $t0, 0x44($s3)
    move  $ra, $s6
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
