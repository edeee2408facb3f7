# A game's vertex loops through the GTE's loads and stores: 48 vertices
# built in RAM, then each read back by LWC2 (VXY0, VZ0, RGBC), projected by
# RTPS and its screen point stored by SWC2 (RAM) with its depth (scratchpad);
# a sum of the screen points at 0x80000100, the depths' at +4, done at +8.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    # The identity camera, projection distance 300.
    gte_identity_camera
    li    $t0, 300
    ctc2  $t0, $26

    # The vertices: x = 7k - 160, y = 80 - 3k, z = 500 + 16k, a colour word.
    lui   $a0, 0x8010
    li    $t0, 48
    li    $t1, -160
    li    $t2, 80
    li    $t3, 500
build:
    andi  $t4, $t1, 0xFFFF
    sll   $t5, $t2, 16
    or    $t4, $t4, $t5
    sw    $t4, 0($a0)
    sw    $t3, 4($a0)
    sw    $t0, 8($a0)
    addiu $t1, $t1, 7
    addiu $t2, $t2, -3
    addiu $t3, $t3, 16
    addiu $t0, $t0, -1
    bne   $t0, $zero, build
    addiu $a0, $a0, 12

    # The vertex loop.
    lui   $a0, 0x8010
    lui   $a1, 0x8014
    lui   $a2, 0x1F80
    li    $t0, 48
project:
    lwc2  $0, 0($a0)
    lwc2  $1, 4($a0)
    lwc2  $6, 8($a0)
    cop2  0x0180001          # RTPS
    swc2  $14, 0($a1)
    swc2  $19, 0x40($a2)
    addiu $a0, $a0, 12
    addiu $a2, $a2, 4
    addiu $t0, $t0, -1
    bne   $t0, $zero, project
    addiu $a1, $a1, 4

    # The sums.
    lui   $a1, 0x8014
    lui   $a2, 0x1F80
    li    $t0, 48
    move  $s0, $zero
    move  $s1, $zero
sum:
    lw    $t1, 0($a1)
    lw    $t2, 0x40($a2)
    addiu $a1, $a1, 4
    addiu $a2, $a2, 4
    addu  $s0, $s0, $t1
    addiu $t0, $t0, -1
    bne   $t0, $zero, sum
    addu  $s1, $s1, $t2
    lui   $t2, 0x8000
    sw    $s0, 0x100($t2)
    sw    $s1, 0x104($t2)
    li    $t3, 0x600DF00D
    sw    $t3, 0x108($t2)
1:  b     1b
    nop
