# Brings a code block into RAM by CD-ROM DMA and calls it: the sector after
# the disc's PS-X EXE header (00:02:22) holds the first 2 KiB of this very
# program, so `copy_fn` lands at 0x80110008 and runs from there. Results at
# 0x80100000: its answer for 41 (42), then the done marker.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    b     main
    nop
copy_fn:                       # position-free: runs from its copy
    jr    $ra
    addiu $v0, $a0, 1

main:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results

    lw    $t1, 0x10F0($s0)     # DPCR: enable channel 3
    ori   $t1, $t1, 0x8000
    sw    $t1, 0x10F0($s0)

    li    $a0, 0x0A            # Init: INT3 then INT2
    jal   command
    nop
    jal   wait_irq
    nop

    sb    $zero, 0x1800($s0)   # Setloc 00:02:22
    sb    $zero, 0x1802($s0)
    li    $t1, 0x02
    sb    $t1, 0x1802($s0)
    li    $t1, 0x22
    sb    $t1, 0x1802($s0)
    li    $a0, 0x02
    jal   command
    nop
    li    $a0, 0x15            # SeekL
    jal   command
    nop
    jal   wait_irq
    nop
    li    $a0, 0x06            # ReadN
    jal   command
    nop
    jal   wait_irq             # the sector is ready
    nop
    lui   $a0, 0x8011
    jal   take_sector
    nop
    li    $a0, 0x09            # Pause
    jal   command
    nop

    lui   $t0, 0x8011
    ori   $t0, $t0, 0x0008
    jalr  $t0                  # the copy of copy_fn
    li    $a0, 41
    sw    $v0, 0x00($s1)
    li    $t1, 0x600D
    sw    $t1, 0x04($s1)
1:  b     1b
    nop

    .include "cd_command.inc"
    .include "cd_sector.inc"
