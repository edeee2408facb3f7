# A ring of two blocks of register steps alone, as interp_pgxp_ring_repeat_regs's,
# whose second block also turns three registers one place round each lap
# (a0 from a1, a1 from fp, fp from a0 through t3): a projection's halves
# with fractions and two constants, so the ring's state comes back only
# every third lap, never after one lap nor two. The handler logs the three
# where it lands; each row's end stores them with the others at 0x80110800 on.
    .include "legs_repeat.inc"
    legs_repeat_start
    gte_identity_setup           # H / Z = 0.5
    legs_repeat_rows $t5

row:
    li    $t0, 0x00030007        # V0 = (7, 3, 0) -> (163.5, 121.5)
    mtc2  $t0, $0
    mtc2  $zero, $1
    nop
    cop2  0x0180001              # RTPS
    mfc2  $a0, $14               # the first turned: halves with fractions
    legs_repeat_ring_row
    li    $a1, 0x00310044
    li    $fp, 0x00520011
    addiu $s2, $s2, 64
ring:
    bne   $t5, $zero, second     # for good: no step writes t5
    or    $a2, $t0, $a3
    b     done
    nop
second:
    xor   $s7, $s7, $t7
    xor   $v1, $v1, $t6
    addu  $t8, $t8, $t9
    move  $t3, $a0               # the three turned one place round
    move  $a0, $a1
    move  $a1, $fp
    move  $fp, $t3
    move  $t0, $t7
    b     ring
    move  $a3, $t6
done:
    legs_repeat_next 16, $s7, $v1, $a0, $a1, $fp, $t3, $t8, $a2

    .align 2
rows:
    .word 0x12345678, 0x80000000, 0, 0
    .word 0x12345678, 0x80000000, 0, 1
    .word 0x0000F000, 0xFFFF0000, 0, 2
    .word -9, 0x80000001, 3, 0
    .word 0x00001234, 0x00010000, 0, 1
rows_end:

    legs_repeat_handler $a0, $a1, $fp, $v1
    legs_repeat_row_end
    epc_ring_handler logs
