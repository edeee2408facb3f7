# Prints, as TTY lines, a constant a mod plan may patch in RAM and the first
# 16 bytes of a data file a mod may change on the disc, then returns to
# address 0, or spins when loop_flag is set. The test puts the file's LBA into
# data_lba.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra
    lui   $s0, 0x1F80          # I/O base

    jal   constant
    nop
    move  $s6, $v0
    la    $a0, const_text
    jal   puts
    nop
    li    $s5, 8               # eight hex digits, high first
1:  srl   $t3, $s6, 28
    sll   $s6, $s6, 4
    la    $t4, hex_digits
    addu  $t4, $t4, $t3
    lbu   $a0, 0($t4)
    jal   putc
    nop
    addiu $s5, $s5, -1
    bnez  $s5, 1b
    nop
    li    $a0, 10
    jal   putc
    nop

    lw    $t1, 0x10F0($s0)     # DPCR: enable channel 3
    lui   $t2, 0
    ori   $t2, $t2, 0x8000
    or    $t1, $t1, $t2
    sw    $t1, 0x10F0($s0)
    li    $a0, 0x0A            # Init
    jal   command
    nop
    jal   wait_irq
    nop

    la    $t5, data_lba        # Setloc to the file's first sector
    lw    $t5, 0($t5)
    addiu $t5, $t5, 150
    sb    $zero, 0x1800($s0)
    li    $t6, 4500
    divu  $t5, $t6
    mflo  $a0                  # minutes
    mfhi  $t5
    jal   bcd
    nop
    sb    $v0, 0x1802($s0)
    li    $t6, 75
    divu  $t5, $t6
    mflo  $a0                  # seconds
    mfhi  $t5                  # frames
    jal   bcd
    nop
    sb    $v0, 0x1802($s0)
    move  $a0, $t5
    jal   bcd
    nop
    sb    $v0, 0x1802($s0)
    li    $a0, 0x02
    jal   command
    nop
    li    $a0, 0x06            # ReadN
    jal   command
    nop
    jal   wait_irq
    nop
    lui   $a0, 0x8011
    jal   take_sector
    nop
    li    $a0, 0x09            # Pause
    jal   command
    nop

    la    $a0, file_text
    jal   puts
    nop
    lui   $s6, 0x8011
    li    $s5, 16
2:  lbu   $a0, 0($s6)
    addiu $s6, $s6, 1
    jal   putc
    nop
    addiu $s5, $s5, -1
    bnez  $s5, 2b
    nop
    li    $a0, 10
    jal   putc
    nop
    la    $t0, loop_flag
    lw    $t0, 0($t0)
    nop
    beqz  $t0, 5f
    nop
6:  b     6b
    nop
5:  jr    $zero
    nop

# The constant a lui/ori pair builds.
constant:
    lui   $v0, 0x1234
    ori   $v0, $v0, 0x5678
    jr    $ra
    nop

# $v0 = BCD of $a0 (below 100).
bcd:
    li    $t7, 10
    divu  $a0, $t7
    mflo  $t7
    sll   $v0, $t7, 4
    mfhi  $t7
    jr    $ra
    or    $v0, $v0, $t7

# Writes character $a0 to the TTY; clobbers $t8.
putc:
    lui   $t8, 0xBF80
    jr    $ra
    sb    $a0, 0x2023($t8)

# Writes the NUL-terminated text at $a0; clobbers $t0, $t8 and $a0.
puts:
    move  $t0, $a0
    lui   $t8, 0xBF80
3:  lbu   $a0, 0($t0)
    addiu $t0, $t0, 1
    beqz  $a0, 4f
    nop
    b     3b
    sb    $a0, 0x2023($t8)
4:  jr    $ra
    nop

    .include "cd_command.inc"
    .include "cd_sector.inc"

    .align 2
data_lba:
    .word 0xDA7A1BA0
loop_flag:
    .word 0x100F1A60
const_text:
    .asciiz "mod probe: const="
file_text:
    .asciiz "mod probe: file="
hex_digits:
    .ascii "0123456789ABCDEF"
