# A game waiting for the player to swap discs: it polls Getstat until the
# shell opens, then until it closes again, then reads the volume descriptor
# (sector 16) of whatever disc is now in the drive.
# Results at 0x80100000: +0 done marker 0x600D, +4 Getstats while waiting for
# the open shell, +8 Getstats while waiting for it to close, +0x10 the record
# (type, length, six bytes) that showed the shell open, +0x18 the one that
# showed it closed. The sector goes to 0x80110000.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    lw    $t1, 0x10F0($s0)     # DPCR: enable channel 3
    lui   $t2, 0
    ori   $t2, $t2, 0x8000
    or    $t1, $t1, $t2
    sw    $t1, 0x10F0($s0)
    move  $s5, $zero           # polls while closed
    move  $s6, $zero           # polls while open

wait_open:
    addiu $s4, $s1, 0x10
    li    $a0, 0x01            # Getstat
    jal   record_cmd
    nop
    addiu $s5, $s5, 1
    sw    $s5, 4($s1)
    lbu   $t1, 0x10($s1)       # the lid's INT5 counts as open too
    li    $t2, 5
    beq   $t1, $t2, wait_closed
    nop
    lbu   $t1, 0x12($s1)       # status byte
    nop
    andi  $t1, $t1, 0x10       # shell open
    beqz  $t1, wait_open
    nop

wait_closed:
    addiu $s4, $s1, 0x18
    li    $a0, 0x01            # Getstat
    jal   record_cmd
    nop
    addiu $s6, $s6, 1
    sw    $s6, 8($s1)
    lbu   $t1, 0x18($s1)
    li    $t2, 3
    bne   $t1, $t2, wait_closed  # the lid's INT5 again, or an error
    nop
    lbu   $t1, 0x1A($s1)
    nop
    andi  $t1, $t1, 0x10
    bnez  $t1, wait_closed
    nop

    addiu $s4, $s1, 0x20
    jal   setloc_16
    nop
    li    $a0, 0x06            # ReadN
    jal   record_cmd
    nop
    jal   record_irq           # the descriptor sector
    nop
    lui   $a0, 0x8011
    jal   take_sector
    nop
    li    $a0, 0x09            # Pause
    jal   record_cmd
    nop
    li    $t2, 0x600D
    sw    $t2, 0($s1)
1:  b     1b
    nop

    .include "cd_sector.inc"

    .include "cd_record.inc"
