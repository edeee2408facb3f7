# Exact time: a loop run cold then warm, an uncached (KSEG1) stretch, a cached
# entry in the middle of a line and a fetch of that line's first word.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    addiu $t0, $zero, 2         # 0x80010000
.Lpass:
    nop                         # 0x04
    nop
    nop
    addiu $t0, $t0, -1          # 0x10
    bnez  $t0, .Lpass
    nop
    lui   $t1, 0xA001           # 0x1C
    ori   $t1, $t1, 0x0030
    jr    $t1                   # to 0xA0010030, the uncached alias
    nop
    nop                         # 0x2C, never run
    lui   $t1, 0x8001           # 0x30
    ori   $t1, $t1, 0x0048
    jr    $t1                   # to 0x80010048, word 2 of its line
    nop
.Lback:
    jr    $ra                   # 0x40
    nop
    b     .Lback                # 0x48
    nop
