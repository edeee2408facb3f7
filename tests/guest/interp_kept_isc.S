# A loop running with the instruction cache isolated (SR IsC, tag test mode
# on): every 32nd pass a store of zero at the loop's own first word marks
# that line's tags invalid, and the pass after fetches it from RAM again.
# No load runs while the cache is isolated. Sums in s4 and s6.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $t1, 0xFFFE
    li    $t0, 0x804             # instruction cache on, tag test mode
    sw    $t0, 0x130($t1)
    la    $s3, loop
    li    $s2, 3000
    move  $s4, $zero
    move  $s6, $zero
    lui   $t0, 0x0001            # IsC
    mtc0  $t0, $12
    nop
    b     loop
    nop

    .balign 16
loop:
    addu  $s4, $s4, $s2
    xor   $s6, $s6, $s4
    sll   $t1, $s4, 1
    addu  $s6, $s6, $t1
    andi  $t0, $s2, 31
    bne   $t0, $zero, 1f
    nop
    sw    $zero, 0($s3)          # the loop's first line: tags invalid
1:  addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    nop
    mtc0  $zero, $12
    nop
    move  $ra, $s5
    jr    $ra
    nop
