# Exact time: MULT/MFLO pairs with each multiply latency, waited for at once,
# after independent work, and across an instruction-cache miss.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    addiu $t0, $zero, 0x7FF     # latency 7 operand
    addiu $t1, $zero, 3
    mult  $t0, $t1
    mflo  $t2                   # 0x17FD
    addiu $t3, $zero, 0x800     # latency 10 operand
    multu $t3, $t1
    addiu $t4, $zero, 1
    mflo  $t5                   # 0x1800
    lui   $t6, 0x10             # latency 14 operand
    nop
    nop
    mult  $t6, $t1
    nop                         # new cache line: the miss overlaps the multiply
    mfhi  $t7                   # 0
    jr    $ra
    nop
