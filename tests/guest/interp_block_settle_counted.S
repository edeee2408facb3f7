# Narrow counters, as C's unsigned char and short compile: short inner
# self-loops counting a register down or up by an ADDIU and masking it with
# an ANDI (a load of a word no store writes and a sticky OR beside them), entered again and
# again from an outer loop, with timer 2 interrupts landing among their
# passes. No pass of them ends as it began. The handler at 0x80000080 counts
# entries at 0x80000100 and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s4, 0x8011            # a word no store writes, on a page of its own

    timer2_irq_start 0x2345

    li    $s2, 20000
    li    $a1, 0x00F0
outer:
    li    $v0, 7
down:
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    lw    $a2, 0($s4)
    bne   $v0, $zero, down
    or    $v1, $a1, $v1          # delay slot

    li    $t2, 0xF1
up:
    addiu $t2, $t2, 3
    andi  $t2, $t2, 0xFF
    sltiu $t3, $t2, 0xF0
    beq   $t3, $zero, up
    addu  $t4, $t4, $t2          # delay slot

    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    addu  $t5, $t5, $a2          # delay slot

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
