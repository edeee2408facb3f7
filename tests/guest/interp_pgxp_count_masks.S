# Loop counters as C compilers keep 8- and 16-bit ones: an ADDIU and an
# ANDI of the count onto itself, under timer 2 interrupts.
# First an outer loop of 2000 passes around an 8-bit countdown on itself
# from 22 (an LI in the slot of the outer loop's branch back, two dead
# loads before it): a loop whose count enters each run of a kind its
# passes do not leave.
# Then 600 passes of an outer loop around three loops on themselves whose
# starts are a row's of a table (changing every 128 passes): a 16-bit
# countdown whose count is masked again by 0xFF (the count may lie above
# it), an 8-bit countdown to 3 masked by 0x1FE (no low bits' mask: odd
# counts lose their low bit, the last one too) and an 8-bit count up by 3 to the row's end (its sum
# past 0xFF before the mask). Each mask's result is ORed into a register
# of its own, which the run's end stores; kinds the steps give wrongly
# would land there. The handler ANDs the countdowns' registers with 0xFFFF
# (their values stay, their scalars go), then counts and logs each EPC as
# interp_block_irq's does. Results at 0x80110000 on, rows' at 0x80110100 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 12345

    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 0x1234            # the dead loads' words
    sw    $t0, 0x40($s3)
    li    $t0, 0x42
    sw    $t0, 0x44($s3)
    li    $s4, 2000
    b     down_a
    li    $v0, 22                # slot: the count, each pass anew
outer_a:
    lw    $v0, 0x40($s3)         # dead loads
    lw    $v0, 0x44($s3)
    b     down_a
    li    $v0, 22                # slot
down_a:
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFF
    bne   $v0, $zero, down_a
    nop
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer_a
    nop
    sw    $v0, 0($s3)

    la    $s5, rows
    li    $s4, 600
    move  $t6, $zero
    move  $t7, $zero
    move  $t8, $zero
    li    $s2, 3
outer_b:
    andi  $t1, $s4, 0x180        # the row: 16 bytes each, four rows
    srl   $t1, $t1, 3
    addu  $t1, $t1, $s5
    lw    $v1, 0($t1)
    lw    $a0, 4($t1)
    lw    $t9, 8($t1)
    move  $a1, $zero
down_b:                          # 16 bits, masked again by 0xFF
    addiu $v1, $v1, -1
    andi  $v1, $v1, 0xFFFF
    andi  $t2, $v1, 0xFF
    bne   $v1, $zero, down_b
    or    $t6, $t6, $t2          # slot
down_c:                          # 8 bits down to 3, masked again by 0x1FE
    addiu $a0, $a0, -1
    andi  $a0, $a0, 0xFF
    andi  $t3, $a0, 0x1FE
    bne   $a0, $s2, down_c
    nop
    xor   $t7, $t7, $t3
up_d:                            # 8 bits up by 3: past 0xFF before the mask
    addiu $a1, $a1, 3
    andi  $a1, $a1, 0xFF
    bne   $a1, $t9, up_d
    or    $t8, $t8, $a1          # slot
    andi  $t1, $s4, 0x7F         # each row's last pass stores its registers
    bne   $t1, $zero, 1f
    srl   $t1, $s4, 3            # slot
    addu  $t1, $t1, $s3
    sw    $t6, 0x100($t1)
    sw    $t7, 0x104($t1)
    sw    $t8, 0x108($t1)
    sw    $a1, 0x10C($t1)
1:  addiu $s4, $s4, -1
    bne   $s4, $zero, outer_b
    nop
    sw    $t6, 4($s3)
    sw    $t7, 8($s3)
    sw    $t8, 12($s3)
    sw    $v1, 16($s3)
    timer2_irq_stop

# The rows: the 16-bit countdown's start, the 8-bit one's (above its mask:
# its first pass's ADDIU is not the loop's), the count up's end.
rows:
    .word 0x300, 9, 1, 0
    .word 0x1FF, 0x80, 0x80, 0
    .word 0x40, 300, 0x41, 0
    .word 0x101, 0xFF, 0xFE, 0
rows_end:

    handler_vector               # copied to 0x80000080

handler:
    andi  $v0, $v0, 0xFFFF
    andi  $a0, $a0, 0xFFFF
    j     ring_handler
    andi  $v1, $v1, 0xFFFF       # slot
    epc_ring_handler ring_handler
