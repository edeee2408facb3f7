# Timer 2 interrupts landing in a self-loop that loads a word through a
# pointer it loads each pass, ANDs it into a register, and at the pass's end
# stores a register no step writes into the same word through another
# pointer it loads (as csmith's compilers leave `x &= *p; *q = c;` with p
# and q volatile pointers to one global): from the second pass on the load
# reads back what the pass before stored. For each row of a table (the
# word's start, the value stored, the AND's start, the store's offset from
# the word, the passes, whether the value stored is a half's sign-extended
# into the word) the two pointers are set and the loop runs; in the
# fourth row the second pointer reaches the word beside it, which the load
# never reads. The handler saves the three registers at each interrupt and,
# every fourth entry, writes its count over the word, so the run after it
# begins from a word the store did not leave. The registers as the loop
# left them are stored at 0x80110080 on, four words a row.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1201

    lui   $s3, 0x8011            # data on a page of its own
    move  $s5, $s3
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t1, 0($s4)            # the word's start
    lw    $a1, 4($s4)            # the value stored
    lw    $v0, 8($s4)            # the AND's start
    lw    $t3, 12($s4)           # the store's offset from the word
    lw    $a2, 16($s4)           # the passes
    lw    $t8, 20($s4)           # whether the value stored is a half's, sign-extended
    nop
    beq   $t8, $zero, word
    nop
    sll   $a1, $a1, 16
    sra   $a1, $a1, 16
word:
    addiu $t4, $s3, 0x40         # the word
    sw    $t1, 0($t4)
    sw    $t4, 0x10($s3)         # the load's pointer
    addiu $t5, $t4, -0x20
    addu  $t5, $t5, $t3
    sw    $t5, 0x14($s3)         # the store's, 0x20 below its word
    lui   $t7, 0x8000
    sw    $t4, 0x180($t7)        # the handler's word
    move  $v1, $zero
loop:
    lw    $t0, 0x10($s3)         # the load's pointer
    lw    $t2, 0x20($s3)         # (a word no step reads)
    lw    $a0, 0($t0)
    addiu $v1, $v1, 1
    and   $v0, $v0, $a0
    lw    $a0, 0x14($s3)         # the store's pointer
    bne   $v1, $a2, loop
    sw    $a1, 0x20($a0)
    sw    $v0, 0x80($s5)
    sw    $v1, 0x84($s5)
    lw    $t1, 0x40($s3)
    sw    $a0, 0x88($s5)
    sw    $t1, 0x8C($s5)
    addiu $s5, $s5, 16
    addiu $s4, $s4, 24
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # (the count of entries so far)
    nop
    andi  $k0, $k0, 3
    bne   $k0, $zero, log
    nop
    lw    $k0, 0x100($k1)
    lw    $k1, 0x180($k1)        # the word
    nop
    sw    $k0, 0($k1)
    epc_ring_handler log, $v0, $a0, $a1

    .balign 4
rows:                            # word, stored, AND's start, store's offset, passes, half
    .word 0xFFFFFFFF, 0xBC0AD5FD, 0xFFFFFFFF, 0x00, 3600, 0
    .word 0x00001234, 0x00008001, 0x12345678, 0x00, 2900, 1
    .word 0xBC0AD5FD, 0xBC0AD5FD, 0xFFFF0000, 0x00, 4100, 0
    .word 0x0000FFFF, 0x00010001, 0xFFFFFFFF, 0x04, 3300, 1
    .word 0x80000000, 0x0000FFFF, 0x0000FFFF, 0x00, 37, 1
    .word 0x00000001, 0x00007FF0, 0xFFFFFFFF, 0x00, 2500, 1
rows_end:
