# The shell as the guest sees it. The host opens the lid before phase 0 and
# lets it close before phase 1 (word at 0x80100100). Each step keeps a record
# of 8 bytes: interrupt type, response length, first six response bytes.
# Phase 0 (records at 0x80100010): the lid INT5, Getstat, ReadN refused.
# Phase 1 (records at 0x80100110): Getstat twice, ReadN, its first sector,
# Pause. Done markers 0x600D at 0x80100000 (phase 0) and 0x80100004 (phase 1).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    move  $s3, $ra
    lw    $s2, 0x100($s1)      # phase
    nop
    bnez  $s2, closed
    addiu $s4, $s1, 0x110

    addiu $s4, $s1, 0x10
    jal   record_irq           # INT5 [0x11, 0x08]
    nop
    li    $a0, 0x01            # Getstat
    jal   record_cmd
    nop
    jal   setloc_16
    nop
    li    $a0, 0x06            # ReadN: no disc while open
    jal   record_cmd
    nop
    b     finish
    nop

closed:
    li    $a0, 0x01            # Getstat: the shell was opened
    jal   record_cmd
    nop
    li    $a0, 0x01            # Getstat: closed
    jal   record_cmd
    nop
    jal   setloc_16
    nop
    li    $a0, 0x06            # ReadN
    jal   record_cmd
    nop
    jal   record_irq           # the first sector
    nop
    li    $a0, 0x09            # Pause
    jal   record_cmd
    nop

finish:
    sll   $t1, $s2, 2
    addu  $t1, $t1, $s1
    li    $t2, 0x600D
    sw    $t2, 0($t1)
    jr    $s3
    nop

    .include "cd_record.inc"
