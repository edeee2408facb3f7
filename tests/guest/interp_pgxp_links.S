# Timer 2 interrupts landing in a loop whose links each overwrite a return
# address already in the register with a precise shadow (an LUI and ADDIU
# of the same value): a JAL, a JALR to $ra and to $t1, a BGEZAL, each
# return address copied and stored. A return address is a code address,
# never a vertex: the copies' shadows are empty. The words are at
# 0x80110000 on (16: the precise address as made, before a link).
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s4, $ra               # the way back past the loop's links
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011
    li    $s2, 3000
    la    $t0, leaf
    la    $t2, leaf_t1
loop:
    la    $ra, ret1
    sw    $ra, 16($s3)
    jal   leaf
    nop
ret1:
    move  $t9, $ra
    sw    $t9, 0($s3)
    la    $ra, ret2
    jalr  $t0
    nop
ret2:
    move  $t8, $ra
    sw    $t8, 4($s3)
    la    $t1, ret3
    jalr  $t1, $t2
    nop
ret3:
    move  $t7, $t1
    sw    $t7, 8($s3)
    la    $ra, ret4
    bgezal $zero, leaf
    nop
ret4:
    move  $t6, $ra
    sw    $t6, 12($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    nop
    move  $ra, $s4

    timer2_irq_stop

leaf:
    jr    $ra
    addiu $a0, $a0, 1
leaf_t1:
    jr    $t1
    addiu $a1, $a1, 1

    handler_vector               # copied to 0x80000080

    epc_ring_handler
