# A short inner loop on one instruction-cache line whose words hit pass
# after pass, and a long routine 4 KB after it whose first line is that one,
# called once a round: each call evicts the loop's line (and the call's, not
# the loop's), and the next round's first pass misses again. Timer 2 reaches
# its target every 499 cycles with its interrupt masked and never
# acknowledged (I_STAT stays as the first one left it), so the chain leaves
# at those events and the routine often runs outside it, checked.
# Sums at 0x80110000 (inner loop) and 0x80110004 (routine).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    sw    $zero, 0x1074($s0)     # I_MASK: nothing delivered
    li    $t0, 499
    sw    $t0, 0x1128($s0)       # timer 2 target
    li    $t0, 0x58              # reset at the target, interrupt there, repeat
    sw    $t0, 0x1124($s0)
    li    $s2, 3000
    move  $s4, $zero
    move  $s7, $zero
    b     round
    nop

    .balign 16
round:
    li    $t0, 12
    j     inner
    nop
    nop
back:
    addiu $s2, $s2, -1
    bne   $s2, $zero, round
    addu  $s7, $s7, $v0          # delay slot
    j     done
    nop

    .balign 16
inner:                           # one line: the routine's first
    addiu $t0, $t0, -1
    addu  $s4, $s4, $t0
    bne   $t0, $zero, inner
    xor   $s6, $s6, $s4          # delay slot
    jal   far
    move  $a0, $s2               # delay slot
    j     back
    nop

done:
    sw    $zero, 0x1124($s0)     # timer 2 stopped
    lui   $t1, 0x8011
    sw    $s4, 0($t1)
    sw    $s7, 4($t1)
    move  $ra, $s5
    jr    $ra
    nop

    .org  inner - _start + 0x1000
far:                             # the same lines as inner's and the call's
    addu  $v0, $a0, $a0
    xor   $v1, $v0, $a0
    sll   $t1, $v1, 3
    addu  $v0, $v0, $t1
    srl   $t2, $v0, 2
    xor   $v1, $v1, $t2
    addu  $v0, $v0, $v1
    sll   $t1, $v0, 1
    xor   $v1, $v1, $t1
    addu  $v0, $v0, $v1
    srl   $t2, $v1, 5
    addu  $v0, $v0, $t2
    xor   $v1, $v1, $v0
    sll   $t1, $v1, 2
    addu  $v0, $v0, $t1
    srl   $t2, $v0, 3
    xor   $v1, $v1, $t2
    addu  $v0, $v0, $v1
    sll   $t1, $v0, 4
    xor   $v1, $v1, $t1
    addu  $v0, $v0, $v1
    srl   $t2, $v1, 1
    addu  $v0, $v0, $t2
    xor   $v1, $v1, $v0
    addu  $v0, $v0, $v1
    andi  $v0, $v0, 0xFFFF
    jr    $ra
    nop
