# Self-loops that load a word through a pointer they load first (a C loop
# walking `*p` where `p` itself lives in memory), timer 2 interrupts landing
# among the passes. The pointer's word P is at 0x80110000; the words it may
# name are T1 at 0x80110010 (no shadow, or one stored from a precise
# register) and T2 at 0x80110018 (a precise shadow); each loop stores what
# it loaded at its own word from 0x80110020 on. Between runs of a loop: the
# pointer turns from T1 to T2 and back (and each pass also stores a precise
# register beside the word it names); T1 is stored with a precise value, then
# with one of no shadow; in a third loop each pass turns the pointer itself
# (a SW of an empty register into P); in a fourth P's own word holds a
# precise shadow. Each loop's pass stores the word it loaded and clears its
# register, so that every pass begins of the same kinds whatever the word's
# shadow. The first two loops' runs store at words of their own
# (0x80110100 on and 0x80110140 on, by run), the third and fourth at
# 0x80110028 and 0x8011002C. A fifth loads halves of the word P names; then
# two runs of legs load through P, in one of which a leg turns P. The
# handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s4, 0x8011            # the data, on a page of its own
    lui   $a3, 0x1234            # precise halves (PGXP CPU mode)
    ori   $a3, $a3, 0x5678
    sw    $a3, 0x18($s4)         # T2
    la    $s5, targets
    lw    $t5, 8($s5)            # a value of no shadow
    lw    $t6, 12($s5)           # T1 + T2, of no shadow
    nop
    sw    $t5, 0x10($s4)         # T1

# The pointer turned between runs: T2's runs take its shadow.
    li    $s3, 8
outer1:
    andi  $t1, $s3, 1
    sll   $t1, $t1, 2
    addu  $t1, $t1, $s5
    lw    $t1, 0($t1)            # T1 or T2, of no shadow
    sll   $t7, $s3, 2
    addu  $t7, $t7, $s4          # this run's word
    li    $s2, 400
    sw    $t1, 0($s4)            # P
inner1:
    lw    $t1, 0($s4)
    addiu $s2, $s2, -1
    lw    $t2, 0($t1)
    sw    $a3, 4($t1)            # beside the word P names
    sw    $t2, 0x100($t7)
    bne   $s2, $zero, inner1
    move  $t2, $zero             # delay slot: the next pass begins it empty
    addiu $s3, $s3, -1
    bne   $s3, $zero, outer1
    nop

# The word P names stored between runs, with a precise value and then
# with one of no shadow.
    lw    $t1, 0($s5)            # T1
    nop
    sw    $t1, 0($s4)
    li    $s3, 8
outer2:
    andi  $t1, $s3, 1
    beq   $t1, $zero, 1f
    nop
    b     2f
    sw    $a3, 0x10($s4)         # delay slot: T1 precise
1:  sw    $t5, 0x10($s4)         # T1 of no shadow
2:  sll   $t7, $s3, 2
    addu  $t7, $t7, $s4
    li    $s2, 400
inner2:
    lw    $t1, 0($s4)
    addiu $s2, $s2, -1
    lw    $t2, 0($t1)
    nop
    sw    $t2, 0x140($t7)
    bne   $s2, $zero, inner2
    move  $t2, $zero             # delay slot
    addiu $s3, $s3, -1
    bne   $s3, $zero, outer2
    nop

# Each pass turns P between T1 (no shadow) and T2 (precise): a SW of an
# empty register, whose shadow a load takes as a dead one, into the
# pointer's own word.
    sw    $t5, 0x10($s4)
    li    $s2, 300
inner3:
    lw    $t1, 0($s4)
    addiu $s2, $s2, -1
    lw    $t2, 0($t1)
    subu  $t4, $t6, $t1          # the other one
    sw    $t4, 0($s4)
    sw    $t2, 0x28($s4)
    bne   $s2, $zero, inner3
    move  $t2, $zero             # delay slot

# P's own word of a precise shadow: the pointer itself carries one.
    lui   $t1, 0x8011
    ori   $t1, $t1, 0x0010       # T1, precise halves
    sw    $t1, 0($s4)
    li    $s2, 300
inner4:
    lw    $t1, 0($s4)
    addiu $s2, $s2, -1
    lw    $t2, 0($t1)
    nop
    sw    $t2, 0x2C($s4)
    bne   $s2, $zero, inner4
    move  $t2, $zero             # delay slot

# Halves of the word P names, as T1 turns precise and back between runs and
# P between T1 and T2: each run's halves stored after it, by run, at
# 0x80110188 on.
    li    $s3, 8
outer5:
    andi  $t1, $s3, 2
    addu  $t1, $t1, $t1
    addu  $t1, $t1, $s5
    lw    $t1, 0($t1)            # T1 or T2 by pairs of runs
    andi  $t2, $s3, 1
    beq   $t2, $zero, 1f
    sw    $t1, 0($s4)            # delay slot: P
    b     2f
    sw    $a3, 0x10($s4)         # delay slot: T1 precise
1:  sw    $t5, 0x10($s4)         # T1 of no shadow
2:  sll   $t7, $s3, 3
    addu  $t7, $t7, $s4
    li    $s2, 400
inner5:
    lw    $t1, 0($s4)
    addiu $s2, $s2, -1
    lh    $t3, 2($t1)
    bne   $s2, $zero, inner5
    lhu   $t8, 0($t1)            # delay slot
    sw    $t3, 0x180($t7)
    sw    $t8, 0x184($t7)
    addiu $s3, $s3, -1
    bne   $s3, $zero, outer5
    nop

# Legs whose path turns with a byte of a table (0, 1, 0, 1, ...): the first
# loads through P and stores what it loaded; the other counts (sixth loop),
# or turns P between T1 and T2 (seventh). The stores land at 0x80110034 and
# 0x80110038.
    lw    $s7, 16($s5)           # the table, of no shadow
    li    $t8, 256
    move  $t3, $s7
fill:
    andi  $t9, $t8, 1
    sb    $t9, 0($t3)
    addiu $t8, $t8, -1
    bne   $t8, $zero, fill
    addiu $t3, $t3, 1            # delay slot
    sw    $t5, 0x10($s4)         # T1 of no shadow
    lw    $t1, 0($s5)
    li    $s2, 255
    sw    $t1, 0($s4)            # P: T1
legs6:
    lbu   $t9, 0($s7)
    lw    $t1, 0($s4)
    addiu $s7, $s7, 1
    lw    $t2, 0($t1)
    nop
    sw    $t2, 0x34($s4)
    beq   $t9, $zero, 1f
    addiu $s2, $s2, -1           # delay slot
    addiu $t8, $t8, 1
1:  bne   $s2, $zero, legs6
    move  $t2, $zero             # delay slot

    lw    $s7, 16($s5)
    sw    $a3, 0x18($s4)         # T2 precise again
    li    $s2, 255
legs7:
    lbu   $t9, 0($s7)
    lw    $t1, 0($s4)
    addiu $s7, $s7, 1
    lw    $t2, 0($t1)
    nop
    sw    $t2, 0x38($s4)
    beq   $t9, $zero, 1f
    addiu $s2, $s2, -1           # delay slot
    subu  $t4, $t6, $t1          # the other one, into P
    sw    $t4, 0($s4)
1:  bne   $s2, $zero, legs7
    move  $t2, $zero             # delay slot

    timer2_irq_stop

    .align 2
targets:
    .word 0x80110010, 0x80110018, 0x00C0FFEE, 0x00220028, 0x80110400  # T1 + T2 mod 2^32

    handler_vector               # copied to 0x80000080

    epc_ring_handler
