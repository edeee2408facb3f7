# Timer 2 interrupts landing in a self-loop that loads a pointer from a
# global, loads the word it points at, ORs in a constant of precise halves
# and stores the result back through the pointer, then stores zero through
# another base no step writes: on six entries in eight that base reaches
# the pointer's word (each pass loads the zero the last one stored), on
# the others a word past it, the registers' kinds on entry the same (the
# pointed word is zeroed before each). A second pointer loaded from a
# global takes a constant; other words take constants through bases no
# step writes, two more loads read words no store reaches, and a 16-bit
# count masked onto itself ends the loop. After each entry the ORed register and the
# pointed word are stored by the outer count at 0x80111000 and 0x80111800
# on; the handler stores the ORed register in slot (entries & 127) at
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
    lw    $t0, 0($t0)            # of no shadow
    nop
    sw    $t0, 0x78($s5)         # the words only loaded
    sw    $t0, 0x7C($s5)
    addiu $t0, $s5, 0x70
    sw    $t0, 0x44($s5)         # the second pointer
    addiu $t2, $s5, 0x4C         # the other base: its word 8 on
    addiu $a3, $s5, 0x20
    lui   $t5, 0xE7C8            # the constant ORed in
    addiu $t5, $t5, 0x6767
    li    $t1, -25
    li    $t0, -1
    li    $t4, 1
    li    $s2, 200

    timer2_irq_start 1013

outer:
    andi  $s3, $s2, 6            # the pointed word: the other base's or past it
    bne   $s3, $zero, 1f
    addiu $s4, $s5, 0x54         # delay slot
    addiu $s4, $s5, 0x58
1:  sw    $s4, 0x40($s5)         # the global pointer
    sw    $zero, 0($s4)          # the pointed word zeroed again
    li    $v1, 100
self:
    lw    $a1, 0x40($s5)         # the pointer, from the global
    sw    $t1, 4($t2)
    sw    $t0, 4($a3)
    lw    $a0, 0($a1)
    lw    $t3, 0x44($s5)         # the second pointer
    addiu $v1, $v1, -1
    or    $a0, $a0, $t5
    lw    $t8, 0x78($s5)
    sw    $a0, 0($a1)
    lw    $t9, 0x7C($s5)
    sw    $zero, 8($t2)          # where the bases meet
    andi  $v1, $v1, 0xFFFF
    bne   $v1, $zero, self
    sw    $t4, 0($t3)            # delay slot
    sll   $s3, $s2, 2            # the entry's words
    addu  $s3, $s3, $s5
    lw    $s4, 0($s4)
    sw    $a0, 0x1000($s3)
    sw    $s4, 0x1800($s3)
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
    sw    $a0, 0x200($k1)
    epc_ring_handler name=log

    .balign 4
values:
    .word 0x12345678
