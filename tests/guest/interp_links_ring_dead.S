# A ring of two legs whose first leg ends on an SRA (of a word of no shadow)
# whose register the second leg loads before anything reads its kind, run
# lap after lap; then the same first leg in a loop that leaves it for a block
# with a divide in the slot of the branch over a BREAK, which no cycle's legs
# hold, so that its passes run as runs of linked memos through the ring's
# first leg: that block stores the SRA's register (its kind with it), then
# writes it with an LUI's both halves. Timer 2 interrupts land among the
# passes; the handler at 0x80000080 counts entries at 0x80000100 and logs
# each EPC in a ring at 0x80000200. The words are at 0x80110000 on, the
# sums end at 0x80110040.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    lui   $s3, 0x8011            # the words, on a page of their own
    lui   $t1, 0x0001            # both halves precise: the load that writes the SRA's register again
    ori   $t1, $t1, 0x5A5A
    sw    $t1, 0x20($s3)
    la    $t2, plain
    lw    $t1, 0($t2)            # 0x609311A0, of no shadow
    nop
    sw    $t1, 0x28($s3)

    timer2_irq_start 1009

    li    $s6, 6
again:
    andi  $t5, $s6, 1            # 0: the ring; 1: out to the divide
    li    $s2, 700
r1:
    lw    $t9, 0x28($s3)
    addiu $s2, $s2, -1
    sra   $t0, $t9, 2            # dead past the leg on the ring's way: the next leg loads $t0 first
    bne   $t5, $zero, out
    nop
    lw    $t0, 0x20($s3)
    bne   $s2, $zero, r1
    or    $s4, $s4, $t0
    b     next
    nop
out:
    sw    $t0, 0x30($s3)         # the SRA's kind
    lui   $t0, 0x7000            # both halves, which the next SRA writes over
    li    $t1, 7
    bne   $t1, $zero, 1f
    divu  $zero, $s2, $t1        # slot
    break 7
1:  mfhi  $t1
    bne   $s2, $zero, r1
    addu  $s5, $s5, $t1
next:
    addiu $s6, $s6, -1
    bne   $s6, $zero, again
    nop
    sw    $s4, 0x38($s3)
    sw    $s5, 0x3C($s3)
    move  $ra, $s7

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .balign 4
plain:
    .word 0x609311A0
