# Self-loops that poll a word while timer 2 interrupts come, each of whose
# passes moves registers and whose next pass turns them back, so the state
# repeats every two passes: a copy of a register before an XORI toggles it
# (the test compares the copy), a negation, a swap by three XORs, a NOR onto
# itself, a toggle in the delay slot (also in a spin without loads), and a
# pair whose registers never come back (a toggle added into a sum), and a
# toggle stored on each pass. Each row is a kind and its start values and
# waits six interrupts; the handler, at the interrupt count at
# 0x80000108, returns to the address at 0x8000010C instead of EPC. A row's
# registers go to the ring at 0x80110100 once its wait is over. The handler
# counts its entries at 0x80000100, writes the count into the halfword some
# rows load and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    sw    $zero, 0x108($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t0, 0x1234
    sw    $t0, 0($s3)
    sh    $zero, 10($s3)
    addiu $s4, $s3, 0x100        # where the rows' registers go

    timer2_irq_start 0x2345

    .macro wait_until label
    lw    $t9, 0x100($s1)
    nop
    addiu $t9, $t9, 6
    la    $t8, \label
    sw    $t8, 0x10C($s1)
    sw    $t9, 0x108($s1)
    .endm

    .macro keep a, b
    sw    \a, 0($s4)
    sw    \b, 4($s4)
    addiu $s4, $s4, 8
    .endm

    # The copy is tested against a value the toggle never reaches.
    .macro row_copy start
    wait_until 1f
    li    $v1, \start
    li    $a1, 0x77
0:  lw    $a3, 0($s3)
    move  $a2, $v1
    xori  $v1, $v1, 0xE
    bne   $a2, $a1, 0b
    nop
1:  keep  $v1, $a2
    .endm

    .macro row_negate start
    wait_until 1f
    li    $t0, \start
0:  lhu   $t7, 10($s3)
    subu  $t0, $zero, $t0
    bne   $t0, $zero, 0b
    addu  $t5, $t7, $t0          # delay slot
1:  keep  $t0, $t5
    .endm

    .macro row_swap a, b
    wait_until 1f
    li    $t0, \a
    li    $t1, \b
0:  lw    $t7, 0($s3)
    xor   $t0, $t0, $t1
    xor   $t1, $t0, $t1
    xor   $t0, $t0, $t1
    bne   $t0, $t1, 0b
    nop
1:  keep  $t0, $t1
    .endm

    .macro row_nor start
    wait_until 1f
    li    $t0, \start
    li    $s5, 0x55
0:  lw    $t7, 0($s3)
    nor   $t0, $t0, $zero
    bne   $t0, $s5, 0b
    nop
1:  keep  $t0, $t7
    .endm

    .macro row_slot start
    wait_until 1f
    li    $t0, \start
0:  lhu   $t7, 10($s3)
    bne   $t7, $zero, 0b
    xori  $t0, $t0, 0x1F         # delay slot
1:  keep  $t0, $t7
    .endm

    # No load: a spin whose one register toggles in the delay slot.
    .macro row_spin start
    wait_until 1f
    li    $t0, \start
    li    $t7, 1
0:  bne   $t7, $zero, 0b
    xori  $t0, $t0, 1            # delay slot
1:  keep  $t0, $t7
    .endm

    # Its sum moves on every pass: no pair begins as the one before.
    .macro row_sum start
    wait_until 1f
    li    $t0, \start
    move  $t1, $zero
0:  lw    $t7, 0($s3)
    xori  $t0, $t0, 3
    bne   $t7, $zero, 0b
    addu  $t1, $t1, $t0          # delay slot
1:  keep  $t0, $t1
    .endm

    # Its store turns back with its register, but a pass that stores is no wait.
    .macro row_store start
    wait_until 1f
    li    $t0, \start
0:  lw    $t7, 0($s3)
    xori  $t0, $t0, 6
    bne   $t7, $zero, 0b
    sw    $t0, 4($s3)            # delay slot
1:  keep  $t0, $t7
    .endm

    row_copy   5
    row_copy   0
    row_negate 3
    row_negate -7
    row_swap   1, 2
    row_swap   0x1234, 0xFFFF0000
    row_nor    0x0F0F
    row_slot   0x10
    row_spin   6
    row_sum    1
    row_store  9

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    sh    $k0, 10($k1)           # the halfword some rows load
    lui   $k1, 0x8000
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    mfc0  $k1, $14
    nop
    sw    $k1, 0x200($k0)
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lw    $k1, 0x108($k1)
    nop
    bne   $k0, $k1, 2f
    lui   $k1, 0x8000
    lw    $k0, 0x10C($k1)        # the wait is over
    nop
    jr    $k0
    rfe
2:  mfc0  $k0, $14
    nop
    jr    $k0
    rfe
