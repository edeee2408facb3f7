# A routine of drive port accesses (four stores to the index port, the last
# in its return's delay slot, two reads of the status port) called in a
# loop while DMA channel 3 is idle, then again between polls of the
# channel's control word while the channel moves a sector (LBA 16) from the
# drive. Results at 0x80100000: +0 the routine's calls while the channel
# ran, +4 the sum of the status bytes it read in both loops, +8 done marker;
# the sector goes to 0x80110000.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    move  $s3, $ra
    move  $s6, $zero           # status sum
    move  $s7, $zero           # calls while the channel ran

    li    $a2, 0x16            # Init, Setloc 00:02:16
    jal   drive_init_at
    nop
    li    $a0, 0x06            # ReadN
    jal   command
    nop

    li    $s2, 2000            # the channel idle
idle:
    jal   ports
    nop
    addiu $s2, $s2, -1
    bne   $s2, $zero, idle
    nop

    jal   wait_irq             # the sector is ready
    nop
    sb    $zero, 0x1800($s0)
    li    $t1, 0x80            # want data
    sb    $t1, 0x1803($s0)
    lui   $t1, 0x8011
    sw    $t1, 0x10B0($s0)     # MADR
    lui   $t1, 0x0001
    ori   $t1, $t1, 0x0200     # one block of 512 words
    sw    $t1, 0x10B4($s0)
    lui   $t1, 0x1100
    sw    $t1, 0x10B8($s0)     # CHCR: to RAM, start, trigger
busy:
    jal   ports
    addiu $s7, $s7, 1
    lw    $t1, 0x10B8($s0)
    lui   $t2, 0x0100
    and   $t1, $t1, $t2
    bnez  $t1, busy
    nop

    sb    $zero, 0x1803($s0)   # data no longer wanted
    li    $a0, 0x09            # Pause
    jal   command
    nop
    sw    $s7, 0x00($s1)
    sw    $s6, 0x04($s1)
    li    $t1, 0x600D
    sw    $t1, 0x08($s1)
    jr    $s3
    nop

ports:
    sb    $zero, 0x1800($s0)
    lbu   $t1, 0x1800($s0)     # status
    sb    $zero, 0x1800($s0)
    addu  $s6, $s6, $t1
    lbu   $t1, 0x1800($s0)
    sb    $zero, 0x1800($s0)
    addu  $s6, $s6, $t1
    jr    $ra
    sb    $zero, 0x1800($s0)

    .include "cd_command.inc"
