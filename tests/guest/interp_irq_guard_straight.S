# The vblank interrupt left raised and unmasked only across a stretch of
# 24576 steps with no transfer (96 KB of code, every block missing the
# instruction cache), masked again before the loop's branch back: no
# interrupt check the run makes on its own falls inside the stretch but at
# a device's deadline, so the interrupt waits there unchecked. The
# instruction guard, a million steps after wherever the run began (a loaded
# run begins at the load), yields inside the stretch thousands of steps past
# the run's last check, where the run-end check is due. An interrupt taken
# there lands at a step the run that never stopped takes none at (the
# handler logs each EPC and masks the interrupt again).
    .set noreorder
    .include "psx.inc"

    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    sw    $zero, 0x1074($s0)     # masked; vblank raises its bit each frame
    li    $t0, 0x00000401
    mtc0  $t0, $12
    nop

    sw    $ra, 0x104($s1)
    li    $t1, 0x12345
    lui   $s5, 0x0003
    move  $t2, $zero
    li    $s3, 1
    li    $s2, 200
pass:
    sw    $s3, 0x1074($s0)       # vblank unmasked: deliverable where checked
    .rept 6144
    addu  $t1, $t1, $s5
    xor   $t2, $t2, $t1
    sll   $t3, $t2, 1
    subu  $t4, $t3, $t1
    .endr
    sw    $zero, 0x1074($s0)     # masked again before the branch's check
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    nop
    lw    $ra, 0x104($s1)
    nop
    mtc0  $zero, $12
    nop
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# Counts its entries at 0x80000100, logs each EPC in a ring of 256 words at
# 0x80000200, masks the interrupt again (its bit stays raised) and returns.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x1F80
    sw    $zero, 0x1074($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
