# A loop on itself of twelve steps, as C compilers emit one for a 16-bit
# count kept in a register: each pass loads a pointer and stores two words
# through it, counts down with ADDIU and ANDI 0xFFFF and stores the count
# with an SH, no half load of that word in the pass. Called 2000 times under
# timer 2 interrupts, its count set before each call by an ORI on even
# calls and an LHU on odd ones, its SH's base chosen in turn so the SH
# stores its own word, the word the pointer reaches or a word the pass
# loads; after each call the outer loop reads the SH'd word back with an LW
# and an LH. The handler ANDs the count with 0xFFFF (its value stays, its
# scalar goes), then counts and logs each EPC as interp_block_irq's does.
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

    timer2_irq_start 2001

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    li    $t1, 12
    sw    $t1, 8($s3)            # the odd calls' count
    addiu $t1, $s3, 0x40
    sw    $t1, 0x30($s3)         # the pointer the pass loads
    addiu $v1, $s3, 0x60         # the dead load reads the SH'd word
    li    $a0, 0x1234
    lui   $a2, 0x8011
    move  $t3, $zero
    move  $s5, $zero
    li    $s4, 2000
outer:
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    ori   $v0, $zero, 12         # slot: even calls' count
    lhu   $v0, 8($s3)            # odd calls: the same count loaded
1:  addiu $t6, $s3, 0x60         # the SH's own word
    beq   $s5, $zero, 2f
    addiu $t1, $s5, -1           # slot
    addiu $t6, $s3, 0x44         # the word the pointer reaches
    beq   $t1, $zero, 2f
    nop
    addiu $t6, $s3, 0x54         # a word the pass loads
2:  jal   count
    addiu $s5, $s5, 1            # slot
    sltiu $t1, $s5, 3
    bne   $t1, $zero, 3f
    nop
    move  $s5, $zero
3:  lw    $t1, 0($t6)            # the SH'd word read back
    lh    $t2, 0($t6)
    addu  $t3, $t3, $t1
    addu  $t3, $t3, $t2
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    sw    $t3, 12($s3)
    sw    $v0, 16($s3)
    sw    $t1, 20($s3)
    sw    $t2, 24($s3)
    move  $ra, $s7
    timer2_irq_stop

count:
    lw    $t4, 0($v1)            # dead load
    lw    $t4, 0x30($s3)         # the pointer
    addiu $v0, $v0, -1
    sw    $a0, 0($t4)            # two words stored through it
    sw    $a2, 4($t4)
    lw    $t4, 0x50($s3)
    lw    $t5, 0x54($s3)
    andi  $v0, $v0, 0xFFFF
    or    $t4, $t4, $t5
    sw    $t4, 0x58($s3)
    bne   $v0, $zero, count
    sh    $v0, 0($t6)            # slot: the count stored each pass
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

handler:
    j     ring_handler
    andi  $v0, $v0, 0xFFFF       # slot
    epc_ring_handler ring_handler
