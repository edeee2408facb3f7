# A delay loop as csmith's programs leave one, in a function an outer loop
# calls under timer 2 interrupts: the outer loop loads a word, flips bits of
# it with an XORI and stores it back, calls the function, then multiplies
# (a unit step: no loop of legs forms) and stores the product. The function
# sets an 8-bit count and steps it once; the loop on itself masks the count,
# loads a word, branches while the count is not 0 and steps it again in the
# branch's slot, so that its last pass takes the count past 0 to -1 after
# its exit is decided. Two rows of outer laps. The handler logs each EPC as
# epc_ring_handler's. Results at 0x80110000 on.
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
    addiu $a1, $a2, 0x10
    li    $t0, 0x1234
    sw    $t0, 0($a2)
    li    $t0, 0x0FF7
    sw    $t0, 0($a1)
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
    mult  $v1, $s3
    mflo  $t1
    sw    $t1, 0x3c($a2)
    addiu $s3, $s3, -1
    bne   $s3, $zero, top
    nop
    sw    $v0, 0x30($a2)
    sw    $a0, 0x34($a2)
    addiu $s7, $s7, 4
    bne   $s7, $fp, row
    nop
    sw    $s3, 0x38($a2)
    move  $ra, $s6
    timer2_irq_stop

    .balign 64
count:
    li    $v0, 14
    addiu $v0, $v0, -1
delay:
    andi  $v0, $v0, 0xFF
    lw    $a0, 0($a1)
    bne   $v0, $zero, delay
    addiu $v0, $v0, -1           # slot: past 0 on the last pass
    jr    $ra
    sw    $v0, 0x2c($a2)

rows:
    .word 5000, 2500
rows_end:

    handler_vector               # copied to 0x80000080

    epc_ring_handler
