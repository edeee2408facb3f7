# Counts that a loop on itself steps by an ADDIU and then masks by an ANDI,
# inside loops of legs under timer 2 interrupts: each outer lap's top leg
# sets the count and loads a word; the loop on itself loads words, XORs
# them into a sum, stores the count every pass and exits on a value of the
# count (two of them store the sum before the mask too, one into a table
# by its value). Three loops: an 8-bit count down by one from 9 to 0 (csmith's
# delay loop); one down by one from 5 that runs past 0 to 0xF0, its ADDIU
# meeting 0 once a lap; one 6-bit count up by 3 from 1 until it is 1 again,
# its sums past the mask cut by the ANDI. The handler stores the count as
# it finds it (its shadow too) into a log at 0x80110C00, then logs each EPC
# as epc_ring_handler's. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $a2, 0x8011            # the words, on a page of their own
    addiu $a1, $a2, 0x10
    li    $t0, 0x1234
    sw    $t0, 0($a1)
    li    $t0, 0x0FF7
    sw    $t0, 4($a1)
    move  $t6, $zero
    timer2_irq_start 20000

    li    $s3, 3000              # down by one to 0
    .balign 64
top_a:
    li    $v1, 9
    lw    $a0, 4($a1)
    xor   $t6, $t6, $a0
count_a:
    addiu $v1, $v1, -1
    lw    $a0, 0($a1)
    andi  $v1, $v1, 0xFF
    xor   $t6, $t6, $a0
    sw    $v1, 0x40($a2)
    bnez  $v1, count_a
    sw    $t6, 0x44($a2)
    addiu $s3, $s3, -1
    bnez  $s3, top_a
    addiu $t6, $t6, 1

    li    $s3, 200               # down by one past 0 to 0xF0
    li    $t5, 0xF0
    addiu $a3, $a2, 0x400        # (a table of its sums at 0x80110400)
    .balign 64
top_b:
    li    $v1, 5
    lw    $a0, 4($a1)
    xor   $t6, $t6, $a0
count_b:
    addiu $v1, $v1, -1
    sll   $t7, $v1, 2            # the sum before the mask, by its value
    addu  $t7, $t7, $a3
    sw    $v1, 0($t7)
    lw    $a0, 0($a1)
    andi  $v1, $v1, 0xFF
    xor   $t6, $t6, $a0
    sw    $v1, 0x48($a2)
    bne   $v1, $t5, count_b
    sw    $t6, 0x4C($a2)
    addiu $s3, $s3, -1
    bnez  $s3, top_b
    addiu $t6, $t6, 1

    li    $s3, 300               # up by 3 in 6 bits, back to 1
    li    $t5, 1
    .balign 64
top_c:
    li    $v1, 1
    lw    $a0, 4($a1)
    xor   $t6, $t6, $a0
count_c:
    addiu $v1, $v1, 3
    sw    $v1, 0x5C($a2)
    lw    $a0, 0($a1)
    andi  $v1, $v1, 0x3F
    xor   $t6, $t6, $a0
    sw    $v1, 0x50($a2)
    bne   $v1, $t5, count_c
    sw    $t6, 0x54($a2)
    addiu $s3, $s3, -1
    bnez  $s3, top_c
    addiu $t6, $t6, 1

    sw    $v1, 0x30($a2)
    sw    $t6, 0x34($a2)
    sw    $s3, 0x38($a2)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the count, as epc_ring_handler keeps it
    nop
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 2
    lui   $k1, 0x8011
    addu  $k0, $k0, $k1
    sw    $v1, 0xC00($k0)
    epc_ring_handler logs
