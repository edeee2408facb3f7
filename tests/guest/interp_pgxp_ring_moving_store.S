# Rings of two legs whose first leg loads a word through a base no step
# writes and stores a word at count*4 plus such a base (SLL, ADDU): the
# store's address moves by a word each lap and lands, part-way through
# the run, on the loaded word. The second leg counts down in a register.
# The first ring stores the loaded word (the empty shadow: a load of the
# word it lands on takes the empty kind still); the second stores a
# register of both halves precise, which gives that word another kind the
# next lap's load takes. For each row of a table: the count's start and
# stop and the loaded word's value. Timer 2 interrupts land among the
# laps. Each row's results at 0x80110200 on, the walked words at
# 0x80110400 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the words, on a page of their own
    addiu $s5, $s3, 0x400        # the walked words' base
    addiu $s7, $s3, 0x200
    addiu $a0, $s3, 0x480        # the loaded word, among the walked ones

    timer2_irq_start 1009

    li    $s4, 3
again:                           # the table three times over
    la    $s6, rows
    li    $s2, 6
row:
    lw    $t2, 0($s6)            # the count's start
    lw    $t9, 4($s6)            # its stop
    lw    $t8, 8($s6)            # the word, as loaded: the empty shadow
    srl   $t6, $t8, 16
    sll   $t6, $t6, 16
    lui   $t7, 0
    ori   $t7, $t7, 0xFFFF
    and   $t7, $t8, $t7
    or    $t4, $t6, $t7          # the same value, both halves precise
    addiu $t0, $s3, 0x400        # the walked words, of the empty shadow
    addiu $t1, $s3, 0x600
1:  sw    $t8, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    move  $v1, $t2
    move  $a3, $zero
ringc:
    lw    $v0, 0($a0)
    sll   $t6, $v1, 2
    addu  $t6, $t6, $s5
    sw    $v0, 0($t6)            # the moving store, of the empty kind
    bltz  $v0, 2f                # never: a second leg
    addiu $v1, $v1, -1
    or    $a3, $a3, $v0
    bne   $v1, $t9, ringc
    nop
2:  sw    $a3, 0($s7)
    sw    $v1, 4($s7)

    addiu $t0, $s3, 0x400        # the walked words again
    addiu $t1, $s3, 0x600
1:  sw    $t8, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    move  $v1, $t2
    move  $a3, $zero
ringd:
    lw    $v0, 0($a0)
    sll   $t6, $v1, 2
    addu  $t6, $t6, $s5
    sw    $t4, 0($t6)            # the moving store, of both halves precise
    bltz  $v0, 3f                # never: a second leg
    addiu $v1, $v1, -1
    or    $a3, $a3, $v0
    bne   $v1, $t9, ringd
    nop
3:  sw    $a3, 8($s7)
    sw    $v1, 12($s7)
    sw    $v0, 16($s7)
    addiu $s7, $s7, 32
    addiu $s2, $s2, -1
    bne   $s2, $zero, row
    addiu $s6, $s6, 12
    addiu $s4, $s4, -1
    bne   $s4, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    epc_ring_handler logs

    .balign 4
rows:                            # start, stop, word
    .word 0x0070, 0x0000, 0x00001234
    .word 0x0060, 0x0010, 0x7FFF0000
    .word 0x007C, 0x0001, 0x00010001
    .word 0x0040, 0x0000, 0x12345678
    .word 0x0070, 0x0021, 0x0000FFFE
    .word 0x0030, 0x0000, 0x23450000
