# Exact time: a SYSCALL taken by a handler in RAM that returns with RFE. The
# program installs "j handler; nop" at the exception vector 0x80000080.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0x0800           # 0x80010000: j 0x80010100
    ori   $t0, $t0, 0x4040
    lui   $t1, 0x8000
    sw    $t0, 0x80($t1)
    sw    $zero, 0x84($t1)      # 0x80010010
    addiu $a0, $zero, 0x10      # not one of the calls the runtime answers
    syscall                     # 0x80010018
    addiu $s1, $s1, 1           # 0x8001001C: counts returns
    jr    $ra                   # 0x80010020
    nop

    .org 0x100
handler:                        # 0x80010100
    mfc0  $k0, $14              # EPC
    mfc0  $s2, $13              # Cause
    mfc0  $s3, $12              # SR
    addiu $k0, $k0, 4
    jr    $k0                   # 0x80010110
    rfe
