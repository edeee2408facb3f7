# Two loops on themselves that store nothing, eight passes each of a
# countdown and two loads of a global, nested in an outer loop that stores
# around them and goes round 4000 times under timer 2 interrupts: the outer
# loop's head runs on into the first loop's first pass, the second loop's
# head into its own. The handler stores over the global on every other
# entry, then counts and logs each EPC as interp_block_irq's does. Results at
# 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 40000

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    li    $t2, 0x1234
    sw    $t2, 0x40($s3)         # the global the loops load
    move  $t3, $zero
    move  $t9, $zero
    li    $s4, 4000
outer:
    lw    $a2, 0x40($s3)
    addiu $t3, $t3, 3
    nor   $t4, $zero, $t3
    andi  $t4, $t4, 0xFFFF
    li    $v0, 8
    addiu $v0, $v0, -1
first:
    lw    $t0, 0x40($s3)
    or    $t9, $t9, $t4
    lw    $t0, 0x40($s3)
    bne   $v0, $zero, first
    addiu $v0, $v0, -1           # slot
    sw    $t3, 0x10($s3)
    li    $t1, 8
second:
    addiu $t1, $t1, -1
    lw    $a3, 0x40($s3)
    xor   $t9, $t9, $t4
    lw    $a3, 0x40($s3)
    bne   $t1, $zero, second
    nop
    sw    $t9, 0x14($s3)
    sw    $a2, 0x18($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    sw    $t0, 0x1C($s3)         # slot
    sw    $t3, 12($s3)
    sw    $a3, 16($s3)
    sw    $t9, 20($s3)
    move  $ra, $s7
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 1
    bne   $k0, $zero, ring_handler
    lui   $k0, 5                 # slot
    sw    $k0, 0x40($s3)
    epc_ring_handler ring_handler
