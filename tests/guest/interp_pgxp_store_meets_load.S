# Timer 2 interrupts landing in a self-loop that stores a count of precise
# halves through one base, loads a word through another, neither moved by
# the loop, stores what it loaded at 0x80110048 and then stores a word of no
# shadow through the first base, so that the store's word ends each pass as
# it began: on four entries in eight the bases reach words apart (the load
# takes a word of no shadow), on the others the same word (the load takes
# the count). Before each entry the loaded word is stored again of no
# shadow. After each entry the count and what the last pass loaded are
# stored by the outer count at 0x80111000 and 0x80111800 on; the handler
# stores the loaded register in slot (entries & 127) at 0x80110200 and logs
# each EPC as interp_block_irq's does.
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
    lui   $t2, 0x0003            # the count: precise halves
    lui   $t1, 0x0055
    li    $s2, 200

    timer2_irq_start 1013

outer:
    andi  $t0, $s2, 4            # the store's word: apart or the load's
    addiu $a0, $s5, 0x40
    bne   $t0, $zero, 1f
    addiu $a1, $s5, 0x44         # delay slot
    addiu $a1, $s5, 0x40
1:  sw    $t3, 0x40($s5)         # the loaded word again, of no shadow
    li    $s3, 100
self:
    addiu $t2, $t2, 3
    sw    $t2, 0($a1)
    lw    $t1, 0($a0)            # the count, where the bases meet
    sw    $t1, 0x48($s5)         # stored again, its shadow as loaded
    sw    $t3, 0($a1)            # of no shadow: the store's word as it began
    lui   $t1, 0x0055            # the pass ends with the kind it began with, whatever it loaded
    addiu $s3, $s3, -1
    bne   $s3, $zero, self
    nop
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    lw    $t4, 0x48($s5)
    sw    $t2, 0x1000($t0)
    sw    $t4, 0x1800($t0)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000            # what the loop loaded, where it lands after the load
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
