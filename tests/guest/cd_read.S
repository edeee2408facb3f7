# Reads two sectors from the CD-ROM by polling the drive's interrupt flags:
# Init, Setloc 00:02:16, SeekL, ReadN, then each sector moved to RAM by DMA
# channel 3, then Pause. Results at 0x80100000: flags seen, done marker.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    lui   $s2, 0x8011          # sector destination
    move  $s3, $ra

    lw    $t1, 0x10F0($s0)     # DPCR: enable channel 3
    lui   $t2, 0
    ori   $t2, $t2, 0x8000
    or    $t1, $t1, $t2
    sw    $t1, 0x10F0($s0)

    li    $a0, 0x0A            # Init: INT3 then INT2
    jal   command
    nop
    jal   wait_irq
    nop
    sw    $v0, 0x00($s1)

    sb    $zero, 0x1800($s0)   # Setloc 00:02:16
    sb    $zero, 0x1802($s0)
    li    $t1, 0x02
    sb    $t1, 0x1802($s0)
    li    $t1, 0x16
    sb    $t1, 0x1802($s0)
    li    $a0, 0x02
    jal   command
    nop

    li    $a0, 0x15            # SeekL: INT3 then INT2
    jal   command
    nop
    jal   wait_irq
    nop
    sw    $v0, 0x04($s1)

    li    $a0, 0x06            # ReadN
    jal   command
    nop

    li    $s4, 2               # two sectors
    move  $s5, $s2
sector:
    jal   wait_irq
    nop
    sw    $v0, 0x08($s1)
    sb    $zero, 0x1800($s0)
    li    $t1, 0x80            # want data
    sb    $t1, 0x1803($s0)
    sw    $s5, 0x10B0($s0)     # CD DMA: MADR
    lui   $t1, 0x0001
    ori   $t1, $t1, 0x0200     # one block of 512 words
    sw    $t1, 0x10B4($s0)
    lui   $t1, 0x1100
    sw    $t1, 0x10B8($s0)     # CHCR: to RAM, start, trigger
1:  lw    $t1, 0x10B8($s0)
    lui   $t2, 0x0100
    and   $t1, $t1, $t2
    bnez  $t1, 1b
    nop
    sb    $zero, 0x1803($s0)   # data no longer wanted
    addiu $s5, $s5, 2048
    addiu $s4, $s4, -1
    bnez  $s4, sector
    nop

    li    $a0, 0x09            # Pause
    jal   command
    nop
    li    $t1, 0x600D
    sw    $t1, 0x0C($s1)
    jr    $s3
    nop

    .include "cd_command.inc"
