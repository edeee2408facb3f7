# Timer 2 interrupts landing in a self-loop that loads a pointer from a
# global, loads the word it points at, ORs in a mask of precise halves and
# stores the result back through the pointer, then stores a word of no
# shadow through another base no step writes: on four entries in eight
# that base reaches the pointer's word (the next pass loads the word of no
# shadow), on the others a word apart. After each entry the word and the
# register are stored by the outer count at 0x80111000 and 0x80111800 on;
# the handler stores the ORed register in slot (entries & 127) at
# 0x80110200 and logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s5, 0x8011            # the words, on a page of their own
    la    $t0, values
    lw    $t3, 0($t0)            # of no shadow
    addiu $t0, $s5, 0x44
    sw    $t0, 0x40($s5)         # the global pointer
    lui   $t5, 0x0030            # the mask: precise halves
    ori   $t5, $t5, 0x0101
    li    $s2, 200

    timer2_irq_start 1013

outer:
    andi  $t0, $s2, 4            # the other store's word: apart or the pointer's
    bne   $t0, $zero, 1f
    addiu $a1, $s5, 0x48         # delay slot
    addiu $a1, $s5, 0x44
1:  sw    $t3, 0x44($s5)         # the pointed word again, of no shadow
    li    $s3, 100
self:
    lw    $a0, 0x40($s5)         # the pointer, from the global
    addiu $t5, $t5, 0x10         # the mask moves pass by pass
    lw    $t1, 0($a0)
    nop
    or    $t1, $t1, $t5          # a kind of the word's and the mask's
    sw    $t1, 0($a0)
    sw    $t3, 0($a1)            # of no shadow, where the bases meet
    addiu $t1, $zero, 0x55       # a scalar: the register is written with one and without
    addiu $s3, $s3, -1
    bne   $s3, $zero, self
    nop
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    lw    $t4, 0x44($s5)
    sw    $t1, 0x1000($t0)
    sw    $t4, 0x1800($t0)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k1, 0x100($k1)
    nop
    andi  $k1, $k1, 127
    sll   $k1, $k1, 2
    lui   $k0, 0x8011
    addu  $k1, $k1, $k0
    sw    $t1, 0x200($k1)
    epc_ring_handler name=log

    .balign 4
values:
    .word 0x00F00F0F
