# A loop calling a function whose words the CD-ROM's DMA rewrites while the
# loop runs: the drive reads LBA 16 (the host puts `addiu v0,zero,7; jr ra;
# nop; nop` in its last four words), a warm-up loop runs `func` as linked
# (v0 = 3), then channel 3 moves the sector over `buf` and `func` a word at a
# time through the device catch-up while the same loop goes on. Results at
# 0x80100000: the warm-up's sum, the hot loop's sum, done marker.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    move  $s3, $ra
    move  $a0, $zero
    move  $a1, $zero

    li    $a2, 0x16            # Init, Setloc 00:02:16
    jal   drive_init_at
    nop
    li    $a0, 0x15            # SeekL: INT3 then INT2
    jal   command
    nop
    jal   wait_irq
    nop
    li    $a0, 0x06            # ReadN
    jal   command
    nop

    move  $a0, $zero
    li    $s2, 2000
warm:
    jal   func
    nop
    addu  $a0, $a0, $v0
    addiu $s2, $s2, -1
    bne   $s2, $zero, warm
    nop

    move  $s4, $a0
    jal   wait_irq             # the sector is ready
    nop
    move  $a0, $s4
    sb    $zero, 0x1800($s0)
    li    $t1, 0x80            # want data
    sb    $t1, 0x1803($s0)
    la    $t1, buf
    sw    $t1, 0x10B0($s0)     # MADR
    lui   $t1, 0x0001
    ori   $t1, $t1, 0x0200     # one block of 512 words
    sw    $t1, 0x10B4($s0)
    lui   $t1, 0x1100
    sw    $t1, 0x10B8($s0)     # CHCR: to RAM, start, trigger

    li    $s2, 3000
hot:
    jal   func
    nop
    addu  $a1, $a1, $v0
    addiu $s2, $s2, -1
    bne   $s2, $zero, hot
    nop

1:  lw    $t1, 0x10B8($s0)
    lui   $t2, 0x0100
    and   $t1, $t1, $t2
    bnez  $t1, 1b
    nop
    sb    $zero, 0x1803($s0)   # data no longer wanted
    move  $s4, $a0
    move  $s5, $a1
    li    $a0, 0x09            # Pause
    jal   command
    nop
    sw    $s4, 0x00($s1)
    sw    $s5, 0x04($s1)
    li    $t1, 0x600D
    sw    $t1, 0x08($s1)
    jr    $s3
    nop

    .include "cd_command.inc"

    .align 4
buf:
    .space 2032
func:
    addiu $v0, $zero, 3
    jr    $ra
    nop
    nop
