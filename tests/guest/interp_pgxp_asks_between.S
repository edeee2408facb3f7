# Three loops on themselves called in turn 3000 times under timer 2
# interrupts, the words they load given stores of other kinds between calls:
#   short: three passes loading a pointer, the word it reaches (W) and the
#     pointer again, storing the word's XOR with 3 back (runs too short to
#     repay a steady run's ask);
#   dead: seven passes of a 16-bit countdown and a load whose register no
#     step reads (no store: nothing of memory to ask);
#   live: five passes loading a word (L) and summing it with itself, its
#     result logged by the outer loop in one of 16 words each call.
# The outer loop sets the base from an LUI on even calls and from a load on
# odd ones; every third call it stores over W and L in turn an LUI's value,
# r0 and a loaded value, every fifth a sum; the handler stores an LUI's
# value over L and W on every other entry, then counts and logs each EPC as
# interp_block_irq's does. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 2003

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    sw    $s3, 8($s3)            # the odd calls' copy of the base
    sw    $s3, 0x30($s3)         # the pointer to W, a global
    move  $t3, $zero
    li    $s5, 3                 # calls to the next store over W and L
    move  $s6, $zero             # which of the three kinds goes next
    li    $s2, 5                 # calls to the next sum stored over L
    li    $s4, 3000
outer:
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    lui   $a1, 0x8011            # slot: even calls' LUI
    lw    $a1, 8($s3)            # odd calls: the same value loaded
1:  addiu $s5, $s5, -1
    bne   $s5, $zero, 3f
    nop
    li    $s5, 3
    addiu $s6, $s6, 1
    sltiu $t1, $s6, 3
    bne   $t1, $zero, 2f
    lui   $t2, 7                 # slot: an LUI's value
    move  $s6, $zero
2:  li    $t1, 1
    beq   $s6, $t1, 4f
    li    $t1, 2                 # slot
    beq   $s6, $t1, 5f
    nop
    sw    $t2, 0($s3)            # the LUI's value over W and L
    b     3f
    sw    $t2, 0x40($s3)         # slot
4:  sw    $zero, 0($s3)          # r0 over both
    b     3f
    sw    $zero, 0x40($s3)       # slot
5:  lw    $t2, 12($s3)           # a loaded value over both
    nop
    sw    $t2, 0($s3)
    sw    $t2, 0x40($s3)
3:  addiu $s2, $s2, -1
    bne   $s2, $zero, 6f
    nop
    li    $s2, 5
    addu  $t2, $t3, $a1          # a sum over L
    sw    $t2, 0x40($s3)
6:  jal   short
    nop
    addu  $t3, $t3, $v0
    jal   dead
    nop
    jal   live
    nop
    andi  $t1, $s4, 15           # the live loop's result logged
    sll   $t1, $t1, 2
    addu  $t1, $t1, $s3
    sw    $v1, 0x80($t1)
    addu  $t3, $t3, $v1
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    sw    $t3, 12($s3)
    sw    $v0, 16($s3)
    sw    $a1, 20($s3)
    sw    $t8, 24($s3)
    move  $ra, $s7
    timer2_irq_stop

short:
    li    $v1, 3
1:  lw    $a0, 0x30($a1)         # the pointer
    addiu $v1, $v1, -1
    lw    $v0, 0($a0)            # the word through it
    lw    $a3, 0x30($a1)
    xori  $v0, $v0, 3
    bne   $v1, $zero, 1b
    sw    $v0, 0($a0)            # slot: stored back
    jr    $ra
    nop

dead:
    li    $v0, 7
1:  addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    lw    $a2, 0x40($a1)         # read by no step
    bne   $v0, $zero, 1b
    or    $t8, $a1, $t8          # slot
    jr    $ra
    nop

live:
    li    $v0, 5
1:  lw    $a2, 0x40($a1)         # L
    addiu $v0, $v0, -1
    addu  $t7, $a2, $a2
    bne   $v0, $zero, 1b
    move  $v1, $t7               # slot
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 1
    bne   $k0, $zero, ring_handler
    lui   $k0, 5                 # slot
    sw    $k0, 0x40($s3)
    j     ring_handler
    sw    $k0, 0($s3)            # slot
    epc_ring_handler ring_handler
