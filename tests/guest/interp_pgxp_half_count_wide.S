# Timer 2 interrupts landing in a self-loop that counts a 16-bit half kept
# in a word (loaded, stepped, masked, stored back) beside ten word loads
# it sums, more words than a self-loop's words tests hold. Each row starts
# the half at another value (wrapping past 0xFFFF on one) and loads its
# ten words of another shadow: none, or both halves precise. The handler
# logs each EPC as interp_block_irq's does. The words are at 0x80110040
# on, the half at 0x80110080; each row's sum and half land at 0x80110800
# on, two words a row.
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

    lui   $s3, 0x8011            # data on a page of its own
    addiu $s6, $s3, 0x800        # each row's results
    li    $s4, 4                 # the rows
row:
    andi  $t0, $s4, 1            # odd rows: the words of no shadow
    lui   $t1, 0x0003
    ori   $t1, $t1, 0x0201       # even rows: both halves precise (PGXP CPU mode)
    beq   $t0, $zero, 1f
    nop
    lw    $t1, 0x20($s3)         # a word of no shadow
1:  addiu $t2, $s3, 0x40
    addiu $t3, $s3, 0x68
fill:
    sw    $t1, 0($t2)
    addiu $t2, $t2, 4
    bne   $t2, $t3, fill
    addiu $t1, $t1, 3
    sll   $t0, $s4, 14
    addiu $t0, $t0, -0x80        # the half's start: past 0xFFFF on row 4
    sh    $t0, 0x80($s3)
    li    $s2, 400
counted:
    lhu   $v0, 0x80($s3)
    lw    $t0, 0x40($s3)
    lw    $t1, 0x44($s3)
    lw    $t2, 0x48($s3)
    lw    $t3, 0x4C($s3)
    lw    $t4, 0x50($s3)
    lw    $t5, 0x54($s3)
    lw    $t6, 0x58($s3)
    lw    $t7, 0x5C($s3)
    lw    $t8, 0x60($s3)
    lw    $t9, 0x64($s3)
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0x80($s3)
    addu  $t0, $t0, $t1
    addu  $t0, $t0, $t2
    addu  $t0, $t0, $t3
    addu  $t0, $t0, $t4
    addu  $t0, $t0, $t5
    addu  $t0, $t0, $t6
    addu  $t0, $t0, $t7
    addu  $t0, $t0, $t8
    addu  $t0, $t0, $t9
    addiu $s2, $s2, -1
    bne   $s2, $zero, counted
    nop
    lhu   $t1, 0x80($s3)
    sw    $t0, 0($s6)
    sw    $t1, 4($s6)
    addiu $s6, $s6, 8
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
