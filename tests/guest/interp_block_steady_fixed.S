# Self-loops whose copies and sums make the same values on every pass from
# registers they leave alone (a C loop's constants kept in registers, one
# of them built by LUI and ORI), each with a countdown loaded as a byte:
# one storing into a word right after the code, on its page; one whose
# store, mid-pass, writes the immediate one of its own instructions holds;
# one run again and again with its constants of other kinds on each run;
# one beside a sum of its constant and the countdown that the exit reads.
# Timer 2 interrupts land among the passes. The handler at 0x80000080 counts
# entries at 0x80000100 and logs each EPC in a ring at 0x80000200. The data
# words are at 0x80010F00.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s4, 0x8001
    ori   $s4, $s4, 0x0F00
    li    $t1, 200
    sb    $t1, 0($s4)            # the counts, as bytes
    li    $t1, 250
    sb    $t1, 1($s4)
    li    $t1, 90
    sb    $t1, 2($s4)
    li    $t1, 0x5A
    sb    $t1, 4($s4)

    timer2_irq_start 0x2345

    lui   $a3, 0xE235
    ori   $a3, $a3, 0xE9C4
    li    $a1, 235
    li    $a2, 1
    addiu $t0, $s4, 0x20
    lbu   $s2, 0($s4)
    nop
    sll   $s2, $s2, 7
    move  $a0, $t0
    move  $v1, $t0
fixed:                           # the C program's loop, counted
    sh    $a2, 0($v1)
    move  $v0, $a3
    move  $v1, $a0
    addiu $v0, $v0, 1
    andi  $a0, $v0, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, fixed
    move  $a0, $t0               # delay slot

    la    $t0, own
    lbu   $s2, 1($s4)
    nop
    sll   $s2, $s2, 3
    move  $a0, $t0
    move  $v1, $t0
own_loop:                        # its store mid-pass over its own ADDIU's immediate
    move  $v0, $a3
    move  $v1, $a0
own:
    addiu $v0, $v0, 1
    sh    $a2, 0($v1)
    andi  $a0, $v0, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, own_loop
    move  $a0, $t0               # delay slot

    li    $s3, 6
outer:                           # its constants of another kind on each run
    andi  $t1, $s3, 1
    bne   $t1, $zero, 1f
    addiu $t0, $s4, 0x28         # delay slot
    lw    $a3, 4($s4)            # a word of bytes
    b     2f
    addiu $t0, $s4, 0x2C         # delay slot
1:  lui   $a3, 0x1234
    addu  $a3, $a3, $s3
2:  lbu   $s2, 2($s4)
    nop
    sll   $s2, $s2, 5
    move  $a0, $t0
    move  $v1, $t0
inner:
    sh    $a2, 0($v1)
    move  $v0, $a3
    move  $v1, $a0
    addiu $v0, $v0, 1
    andi  $a0, $v0, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, inner
    move  $a0, $t0               # delay slot
    addiu $s3, $s3, -1
    bne   $s3, $zero, outer
    sw    $v0, 0x30($s4)         # delay slot

    lui   $a3, 0xE235            # precise halves again
    ori   $a3, $a3, 0xE9C4
    addiu $t0, $s4, 0x34
    lbu   $t2, 3($s4)
    lbu   $s2, 0($s4)
    nop
    sll   $s2, $s2, 6
    move  $a0, $t0
    move  $v1, $t0
both:                            # the fixed steps beside a sum of that constant and the count
    sh    $a2, 0($v1)
    move  $v0, $a3
    move  $v1, $a0
    addiu $v0, $v0, 1
    andi  $a0, $v0, 0xFFFF
    addiu $s2, $s2, -1
    addu  $t2, $a3, $s2
    move  $a0, $t0
    bne   $t2, $a3, both
    lbu   $t2, 3($s4)            # delay slot: the sum's register loaded again, empty

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
