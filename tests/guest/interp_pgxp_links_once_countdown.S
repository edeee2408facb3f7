# A countdown loop on itself as csmith's programs leave one, in a function an
# outer loop calls under timer 2 interrupts: the loop ANDs the count into a
# fold and steps the count down to a bound held in another register. The
# outer loop loads a word, flips bits of it with an XORI and stores it back,
# calls the function, then multiplies (a unit step: no loop of legs forms)
# and stores the product and the fold. Two rows of outer laps. The handler
# logs each EPC as epc_ring_handler's. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra               # the calls below take $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $a2, 0x8011            # the words, on a page of their own
    li    $t0, 0x1234
    sw    $t0, 0($a2)
    la    $s7, rows
    la    $fp, rows_end
    timer2_irq_start 20000

row:
    lw    $s3, 0($s7)            # the outer laps
    b     top
    nop

    .balign 64
top:
    lw    $v1, 0($a2)
    xori  $v1, $v1, 0x7d
    jal   count
    sw    $v1, 0($a2)
    mult  $v0, $s3
    mflo  $t1
    sw    $t1, 0x3c($a2)
    addiu $s3, $s3, -1
    bne   $s3, $zero, top
    nop
    sw    $v0, 0x30($a2)
    sw    $a1, 0x34($a2)
    addiu $s7, $s7, 4
    bne   $s7, $fp, row
    nop
    sw    $s3, 0x38($a2)
    move  $ra, $s6
    timer2_irq_stop

    .balign 64
count:
    li    $v0, -1
    andi  $a1, $s3, 0x0F         # the count, 16 to 31 passes
    addiu $a1, $a1, 16
    li    $a0, 0
fold:
    and   $v0, $v0, $a1
    addiu $a1, $a1, -1
    bne   $a1, $a0, fold
    nop
    jr    $ra
    sw    $v0, 0x2c($a2)

rows:
    .word 5000, 2500
rows_end:

    handler_vector               # copied to 0x80000080

    epc_ring_handler
