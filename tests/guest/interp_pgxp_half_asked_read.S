# Timer 2 interrupts landing in legs whose SHs store two registers no step
# of theirs writes (a value made before the loop or loaded of precise
# halves; a constant, a product whose scalar is its value, or a loaded
# word) into the halves of a word of a ring, one word a pass, loaded back
# at once into a sum: the first SH of each source in a run writes a half
# no other store of that run rewrites, so the ring keeps the shadow it
# made. For each row of a table (the first source's form, the second's,
# the outer passes, the ring in RAM at 0x80112000 or the scratchpad, the
# handler's switch, the ring's mask) the legs run while the handler, by the
# row's switch at 0x80110104, does nothing (0) or copies the word the last
# pass stored to 0x8011010C (1). Each row's registers land at 0x80110800
# on, eight words a row, and its ring's first 256 words at 0x80114000 on,
# 1 KB a row. The handler then logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the legs' words, on a page of their own
    sw    $zero, 0x104($s3)      # the handler's switch: none until the first row
    lui   $t1, 0x1234            # words with precise shadows (PGXP modes)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    lui   $t1, 0x0001
    ori   $t1, $t1, 0x15FE
    sw    $t1, 0x44($s3)
    addiu $t1, $s3, 0x300        # the bytes' word
    sw    $t1, 0x54($s3)
    la    $s7, rows
    la    $s6, rows_end
    addiu $t8, $s3, 0x800        # each row's registers
    lui   $t9, 0x8011            # each row's ring, copied
    ori   $t9, $t9, 0x4000
    li    $t4, -1
    li    $t5, 0x45
    timer2_irq_start 3001

row:
    lw    $t2, 0($s7)            # the first source: 0 made, 1 loaded precise
    lw    $t6, 4($s7)            # the second: 0 a constant, 1 a product, 2 loaded precise
    lw    $s4, 8($s7)            # the outer passes
    lw    $t7, 12($s7)           # the ring
    sw    $t7, 0x50($s3)
    lw    $t7, 16($s7)           # the handler's switch
    lui   $t1, 0x1234
    beqz  $t2, 1f
    ori   $t1, $t1, 0x5678       # (delay slot)
    lw    $t1, 0x40($s3)
1:  li    $a3, 5630
    beqz  $t6, 2f
    addiu $t6, $t6, -1           # (delay slot)
    lui   $a3, 0                 # 1: a product of precise halves, its scalar its value
    ori   $a3, $a3, 50
    mult  $a3, $a3
    mflo  $a3
    beqz  $t6, 2f
    nop
    lw    $a3, 0x44($s3)         # 2: loaded
2:  lw    $s2, 0x50($s3)         # the ring's base
    lw    $s5, 20($s7)           # its mask
    move  $v1, $s2
    sw    $t7, 0x104($s3)
    move  $t0, $zero

outer:
    li    $t3, 8
leg:
    li    $v0, 6
inner:
    lw    $a0, 0x54($s3)
    sh    $t1, 0($v1)
    sh    $a3, 2($v1)
    lw    $a1, 0($v1)            # both halves, before any other store
    sb    $t4, 0($a0)
    addiu $v0, $v0, -1
    addu  $t0, $t0, $a1
    addiu $v1, $v1, 4            # on a word round the ring
    and   $t2, $v1, $s5
    bnez  $v0, inner
    or    $v1, $s2, $t2
    lbu   $v0, 0($a0)
    addiu $t3, $t3, -1
    bnez  $t3, leg
    sb    $t5, 0($a0)
    addiu $s4, $s4, -1
    bnez  $s4, outer
    nop

    sw    $zero, 0x104($s3)
    sw    $t0, 0($t8)
    sw    $a1, 4($t8)
    sw    $t1, 8($t8)
    sw    $a3, 12($t8)
    lw    $t2, 0x10C($s3)
    nop
    sw    $t2, 16($t8)
    sw    $v1, 20($t8)
    li    $t2, 256               # the ring's first 256 words, copied
    move  $a0, $s2
3:  lw    $a2, 0($a0)
    addiu $t2, $t2, -1
    sw    $a2, 0($t9)
    addiu $a0, $a0, 4
    bnez  $t2, 3b
    addiu $t9, $t9, 4
    addiu $s7, $s7, 24
    bne   $s7, $s6, row
    addiu $t8, $t8, 32

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the halves' word copied as the legs left it;
# then the EPC ring.
handler:
    lui   $k1, 0x8011
    lw    $k0, 0x104($k1)
    nop
    beqz  $k0, log
    nop
    addiu $k0, $v1, -4           # the word the last pass stored
    and   $k0, $k0, $s5
    or    $k0, $k0, $s2
    lw    $k0, 0($k0)
    nop
    sw    $k0, 0x10C($k1)
    epc_ring_handler log

    .balign 4
rows:                            # first source, second source, outer passes, ring, switch, ring's mask
    .word 0, 0, 150, 0x80112000, 0, 0xFFC
    .word 1, 1, 150, 0x80112000, 0, 0xFFC
    .word 0, 1, 150, 0x80112000, 1, 0xFFC
    .word 1, 2, 150, 0x80112000, 0, 0xFFC
    .word 0, 2, 150, 0x80112000, 1, 0xFFC
    .word 1, 0, 150, 0x80112000, 1, 0xFFC
    .word 0, 1, 100, 0x1F800000, 0, 0x3FC
    .word 1, 0, 100, 0x1F800000, 1, 0x3FC
rows_end:
