# A loop on itself that stores nothing and never branches back, entered each
# pass from a block whose slot divides and left to the block that reads the
# quotient, which goes back to it, as a generated C program's `while` on a
# quotient of a word read through a pointer is: a three-block pass with
# unit steps in two blocks, 5000 passes a round for eight rounds that store
# around them, under timer 2 interrupts. None is a wait: a count moves each
# pass. The handler counts and logs each EPC as interp_block_irq's does.
# Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 20000

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    addiu $t0, $s3, 0x24
    sw    $t0, 0x20($s3)         # the pointer
    li    $t0, 0x3D
    sw    $t0, 0x24($s3)         # the divisor it points at
    lui   $v0, 0x0944
    ori   $v0, $v0, 0xDA21
    move  $t9, $zero
    li    $s5, 8
outer:
    sw    $s5, 0x10($s3)
    li    $s4, 5000
    b     wait
    nop

    .balign 64
wait:
    lw    $v1, 0x20($s3)
    nop
    lw    $v1, 0($v1)
    nop
    beqz  $v1, wait
    nop
    bnez  $v1, 1f
    div   $zero, $v0, $v1        # slot
    break 7
1:  mflo  $v1
    addiu $s4, $s4, -1
    bnez  $s4, wait
    addiu $t9, $t9, 1            # slot

    sw    $v1, 0x14($s3)
    addiu $s5, $s5, -1
    bnez  $s5, outer
    nop
    sw    $t9, 12($s3)
    move  $ra, $s7
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
