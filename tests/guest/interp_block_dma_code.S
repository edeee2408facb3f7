# A loop calling a function whose words a DMA rewrites between its passes:
# the first passes run `func` as linked (v0 = 3), then the SPU's RAM, loaded
# by DMA from `fresh`, is read back by DMA over `func` (v0 = 7), and the
# same loop runs again. The loops cross many device deadlines with
# interrupts off. Sums in a0 (first loop) and a1 (second).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s0, $ra
    lui   $s1, 0x1F80
    li    $t1, 0x8000            # SPU on, transfers stopped
    sh    $t1, 0x1DAA($s1)
    li    $t1, 0x0200            # transfer address 0x1000 / 8
    sh    $t1, 0x1DA6($s1)
    li    $t1, 0x8020            # DMA write mode
    sh    $t1, 0x1DAA($s1)
    lw    $t1, 0x10F0($s1)       # DPCR: enable channel 4
    lui   $t2, 0x0008
    or    $t1, $t1, $t2
    sw    $t1, 0x10F0($s1)
    la    $t1, fresh
    sw    $t1, 0x10C0($s1)       # MADR
    li    $t1, 0x00010004        # one block of four words
    sw    $t1, 0x10C4($s1)       # BCR
    li    $t1, 0x01000201        # start, sync mode 1, from RAM
    sw    $t1, 0x10C8($s1)

    li    $s2, 3000
loop1:
    jal   func
    nop
    addu  $a0, $a0, $v0
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop1
    nop

    li    $t1, 0x8000            # transfers stopped
    sh    $t1, 0x1DAA($s1)
    li    $t1, 0x0200
    sh    $t1, 0x1DA6($s1)
    li    $t1, 0x8030            # DMA read mode
    sh    $t1, 0x1DAA($s1)
    la    $t1, func
    sw    $t1, 0x10C0($s1)
    li    $t1, 0x00010004
    sw    $t1, 0x10C4($s1)
    li    $t1, 0x01000200        # start, sync mode 1, to RAM
    sw    $t1, 0x10C8($s1)

    li    $s2, 3000
loop2:
    jal   func
    nop
    addu  $a1, $a1, $v0
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop2
    nop
    move  $ra, $s0
    jr    $ra
    nop

    .align 4
func:
    addiu $v0, $zero, 3
    jr    $ra
    nop
    nop
fresh:
    addiu $v0, $zero, 7
    jr    $ra
    nop
    nop
