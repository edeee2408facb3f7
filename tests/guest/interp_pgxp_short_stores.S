# A loop on itself of three passes, as C compilers emit one for a global
# updated through a global pointer: each pass loads the pointer, the word it
# reaches and the pointer again, and stores the word's XOR with 3 back.
# Called 3000 times under timer 2 interrupts, its base register set before
# each call from an LUI on even calls and loaded from a word on odd ones
# (two kinds in turn); every 8th call the outer loop stores the base over
# the loop's word, every 16th r0 instead, and the handler stores an LUI's
# value there and ANDs the outer sum with 0xFFFF (its value stays, its
# scalar goes), then counts and logs each EPC as interp_block_irq's does:
# the kinds the loop meets change between its calls. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 3001

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    sw    $s3, 8($s3)            # the odd passes' copy of the base
    sw    $s3, 0x30($s3)         # the pointer to the loop's word, a global
    move  $t3, $zero
    li    $s4, 3000
outer:
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    lui   $a1, 0x8011            # slot: even passes' LUI
    lw    $a1, 8($s3)            # odd passes: the same value loaded
1:  andi  $t1, $s4, 7
    bne   $t1, $zero, 2f
    andi  $t1, $s4, 15           # slot
    bne   $t1, $zero, 2f
    sw    $a1, 0($s3)            # slot: every 8th pass, the base over the word
    sw    $zero, 0($s3)          # every 16th, r0 instead
2:  jal   short
    nop
    addu  $t3, $t3, $v0
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    sw    $t3, 12($s3)
    sw    $v0, 16($s3)
    sw    $a1, 20($s3)
    move  $ra, $s7
    timer2_irq_stop

short:
    li    $v1, 3
inner:
    lw    $a0, 0x30($a1)         # the pointer
    addiu $v1, $v1, -1
    lw    $v0, 0($a0)            # the word through it
    lw    $a3, 0x30($a1)
    xori  $v0, $v0, 3
    bne   $v1, $zero, inner
    sw    $v0, 0($a0)            # slot: stored back
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k0, 5
    sw    $k0, 0($s3)
    j     ring_handler
    andi  $t3, $t3, 0xFFFF       # slot
    epc_ring_handler ring_handler
