# A nest of loops of nine blocks, as csmith's programs leave them: an outer
# loop on a count, a middle loop of two passes stepping a counter by -9
# and an inner loop of seven passes walking a pointer kept in a frame word
# down by 22 bytes, loading two halfwords through it (a zero one would
# leave, none is), storing one of them back, storing a pointer through a
# pointer and counting a carry. Which way the inner pass goes hangs on its
# halfword's sign. Timer 2 interrupts land among the passes; the handler
# counts and logs them as interp_cycle_nest's does and flips bits of a
# word the inner loop reads. The table is at 0x801101C0..0x801102C0, the
# frame at 0x80110200, the results at 0x80110300 on.
    .set noreorder
    .include "psx.inc"
    .include "cycle_nest.inc"
    cycle_nest_start
    addiu $t0, $s3, 0x1C0        # the table: halfwords on either side of 0x8000, none 0
    addiu $t1, $s3, 0x2C0
    lui   $t2, 0x9ABC
    ori   $t2, $t2, 0x1234
fill:
    sw    $t2, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, fill
    xori  $t2, $t2, 0x8F0F       # delay slot
    addiu $t2, $s3, 0x4C
    sw    $t2, 0x48($s3)         # the pointer the inner pass stores through
    addiu $t2, $s3, 0x48
    addiu $s5, $s3, 0x200        # the frame
    li    $t5, 600               # outer passes
    li    $v1, 1
    li    $a2, -1
    li    $t1, 0x8000
    move  $a3, $zero
    move  $t0, $zero
outer:
    move  $t3, $zero
middle:
    sw    $s5, 0x90($s5)
    b     inner
    li    $a0, 6                 # delay slot
step:
    lw    $v0, 0($t2)
    addiu $a1, $s5, 0x8C
    sw    $a1, 0($v0)
    lw    $v0, 0x90($s5)
    addiu $a0, $a0, -1
    addiu $v0, $v0, -22
    addu  $a3, $t0, $a3
    beq   $a0, $a2, middle_end
    sw    $v0, 0x90($s5)         # delay slot
inner:
    lw    $v0, 0x90($s5)
    addiu $a1, $v1, 1
    lhu   $v0, 0x8A($v0)
    sltu  $t0, $a1, $v1
    beq   $v0, $zero, out
    sw    $a2, 0x8C($s5)         # delay slot
    lw    $v0, 0x90($s5)
    lw    $t6, 0x90($s5)
    lhu   $v0, 0x86($v0)
    move  $v1, $a1
    slt   $a1, $v0, $t1
    beq   $a1, $zero, step
    sh    $v0, 0x88($t6)         # delay slot
    bne   $v0, $zero, step
    nop
    b     out
    nop
middle_end:
    addiu $t6, $t3, -9
    slt   $v0, $t6, $t3
    addiu $v0, $v0, -1
    bltz  $v0, middle
    slti  $v0, $t6, -17          # delay slot
    beq   $v0, $zero, middle
    move  $t3, $t6               # delay slot
    addiu $t5, $t5, -1
    bne   $t5, $zero, outer
    nop
out:
    sw    $a3, 0x300($s3)
    sw    $v1, 0x304($s3)
    sw    $t3, 0x308($s3)
    sw    $t5, 0x30C($s3)
    lw    $t0, 0x90($s5)
    sw    $t0, 0x310($s3)
    cycle_nest_end

    handler_vector               # copied to 0x80000080

# The handler: counted and logged, then bits of a word the inner loop
# reads flipped (its low half stays on the same side of 0x8000 no more).
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8011
    lw    $k0, 0x270($k1)
    nop
    xori  $k0, $k0, 0x8421
    sw    $k0, 0x270($k1)
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
