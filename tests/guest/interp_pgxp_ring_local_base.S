# Two rings of two legs as csmith leaves a loop over a local: the first leg
# loads a word through a base, turns its low bit and stores it back, and
# loads a 16-bit count through a base no step writes; the second counts it
# down (ADDIU, ANDI, SH) and takes the base again. In the first ring the
# base is an ADDIU of the stack pointer (the same word on every lap but the
# first, which reaches another); in the second an ADDIU of a pointer the lap
# steps by the row's step, walking words stored with both halves precise,
# some stored again by SB, one in eight of the table's word as loaded (the
# empty shadow), and over the word of that ring's own count (where the step
# is 0 the pointer is written but stays). The second stores each word back
# as it loaded it: a moved base's word keeps the shadow it held, which a lap
# that took the base as fixed would not. For each row of a
# table: the count's start and stop, the word's start and the step. Timer 2
# interrupts land among the laps; the handler counts them and stores the
# local's word again with both halves precise (by the row's switch at
# 0x80110010). Each row's results at 0x80110200 on, the walked words at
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
    addiu $sp, $s3, 0x100        # the frame the local is kept in
    addiu $s7, $s3, 0x200

    timer2_irq_start 1009

    li    $s4, 3
again:                           # the table three times over
    la    $s6, rows
    li    $s2, 6
row:
    lw    $t2, 0($s6)            # the count's start
    lw    $t9, 4($s6)            # its stop
    lw    $t4, 8($s6)            # the word's start
    lw    $t5, 12($s6)           # the step
    lw    $t1, 16($s6)           # the handler's switch
    sw    $t1, 0x10($s3)
    srl   $t6, $t4, 16
    sll   $t6, $t6, 16
    lui   $t7, 0
    ori   $t7, $t7, 0xFFFF
    and   $t7, $t4, $t7
    or    $t4, $t6, $t7          # the same value, both halves precise
    sw    $t4, 56($sp)
    sw    $t4, 0x40($s3)
    addiu $t0, $s3, 0x400        # the walked words, both halves precise
    addiu $t1, $s3, 0x800
1:  sw    $t4, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    addiu $t4, $t4, 2
    addiu $t0, $s3, 0x400        # some of them again, of the same value, another shadow
    lbu   $t6, 0x40($t0)
    lbu   $t7, 0x84($t0)
    sb    $t6, 0x40($t0)
    sb    $t7, 0x84($t0)
    lbu   $t6, 0x120($t0)
    lbu   $t7, 0x2A8($t0)
    sb    $t6, 0x120($t0)
    sb    $t7, 0x2A8($t0)
    lw    $t8, 8($s6)            # one in eight of the table's word as loaded: another kind
    addiu $t0, $s3, 0x41C
    addiu $t1, $s3, 0x81C
1:  sw    $t8, 0($t0)
    addiu $t0, $t0, 0x20
    bne   $t0, $t1, 1b
    addiu $t8, $t8, 2
    sh    $t2, 0x0E($s3)
    addiu $a0, $s3, 0x40         # the first lap's word: another one
    move  $a3, $zero
ringa:
    lw    $v0, 0($a0)
    nop
    xori  $v0, $v0, 1
    sw    $v0, 0($a0)
    or    $a3, $a3, $v0
    lhu   $v1, 0x0E($s3)
    nop
    addiu $v1, $v1, -1
    bltz  $v0, 2f                # never: a second leg
    andi  $v1, $v1, 0xFFFF
    sh    $v1, 0x0E($s3)
    addiu $a0, $sp, 56
    bne   $v1, $t9, ringa
    nop
2:  sw    $a3, 0($s7)
    sw    $v1, 4($s7)
    lw    $t0, 56($sp)
    lw    $t1, 0x40($s3)
    sw    $t0, 8($s7)
    sw    $t1, 12($s7)

    sh    $t2, 0x482($s3)        # its count in a word the walk reaches
    addiu $a2, $s3, 0x400
    move  $a1, $a2
    move  $a3, $zero
ringb:
    lw    $v0, 0($a1)
    nop
    nop                          # (stored back as loaded)
    sw    $v0, 0($a1)
    or    $a3, $a3, $v0
    lhu   $v1, 0x482($s3)
    nop
    addiu $v1, $v1, -1
    bltz  $v0, 3f                # never: a second leg
    andi  $v1, $v1, 0xFFFF
    sh    $v1, 0x482($s3)
    addu  $a2, $a2, $t5
    addiu $a1, $a2, 0
    bne   $v1, $t9, ringb
    nop
3:  sw    $a3, 16($s7)
    sw    $v1, 20($s7)
    sw    $a1, 24($s7)
    addiu $s7, $s7, 32
    addiu $s2, $s2, -1
    bne   $s2, $zero, row
    addiu $s6, $s6, 20
    addiu $s4, $s4, -1
    bne   $s4, $zero, again
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the local's word stored again with both
# halves precise; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x10($k1)         # the switch
    nop
    beq   $k0, $zero, 1f
    nop
    lw    $t0, 0x138($k1)        # the local (sp + 56)
    nop
    srl   $t1, $t0, 16
    sll   $t1, $t1, 16
    andi  $t0, $t0, 0xFFFF
    or    $t0, $t0, $t1
    sw    $t0, 0x138($k1)
1:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    lw    $t1, 0x184($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # start, stop, word, step, switch
    .word 0x0100, 0x0000, 0x00001234, 4, 0
    .word 0x0080, 0x0010, 0x7FFF0000, 0, 1
    .word 0x00C0, 0x0000, 0x00010001, 4, 1
    .word 0x0040, 0x0000, 0x12345678, 0, 0
    .word 0x0070, 0x0001, 0x0000FFFE, 4, 1
    .word 0x00E0, 0x0000, 0x23450000, 4, 0
