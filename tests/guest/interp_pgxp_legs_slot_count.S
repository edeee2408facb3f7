# A delay loop as csmith's programs leave one, inside a loop of legs under
# timer 2 interrupts: the top leg loads a word, flips bits of it with an
# XORI and stores it back, loads a second word, ANDs the two into it and
# stores that back, sets a 16-bit count and steps it once; the loop on
# itself masks the count, branches while it is not 0 and steps it again in
# the branch's slot, so that its last pass takes the count past 0 to -1
# after its exit is decided. Two rows of outer laps. The handler logs each EPC as
# epc_ring_handler's. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $a2, 0x8011            # the words, on a page of their own
    addiu $a1, $a2, 0x10
    addiu $a3, $a2, 0x20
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
    lw    $v0, 0($a3)            # dead: the count is set below
    xori  $v1, $v1, 0x7d
    sw    $v1, 0($a2)
    lw    $a0, 0($a1)
    li    $v0, 31
    and   $v1, $a0, $v1
    sw    $v1, 0($a1)
    addiu $v0, $v0, -1
delay:
    andi  $v0, $v0, 0xFFFF
    bne   $v0, $zero, delay
    addiu $v0, $v0, -1           # slot: past 0 on the last pass
    addiu $s3, $s3, -1
    bne   $s3, $zero, top
    nop
    sw    $v0, 0x30($a2)
    sw    $v1, 0x34($a2)
    addiu $s7, $s7, 4
    bne   $s7, $fp, row
    nop
    sw    $s3, 0x38($a2)
    timer2_irq_stop

rows:
    .word 6000, 3000
rows_end:

    handler_vector               # copied to 0x80000080

    epc_ring_handler
