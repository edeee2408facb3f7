# A ring of two blocks of register steps alone, as interp_pgxp_ring_repeat_regs's,
# whose second block turns one register by XOR of the row's mask and XORs a
# second with the first (csmith's: v1 = a2 ^ v1 after a2 ^= t1): the first
# comes back every other lap, the second only every fourth (its start, then
# XORed with the turned start, with the mask, with the start, back), so no
# lap nor pair of laps begins as the one it follows. A sum by the row's step
# (0 in most rows). The handler logs four registers where it lands; each
# row's end stores them with the others at 0x80110800 on.
    .include "legs_repeat.inc"
    legs_repeat_start
    legs_repeat_rows $t5

row:
    legs_repeat_ring_row
    addiu $s2, $s2, 64
ring:
    bne   $t5, $zero, second     # for good: no step writes t5
    or    $a2, $t0, $a3
    b     done
    nop
second:
    xor   $s7, $s7, $t7
    xor   $v1, $s7, $v1          # back every fourth lap
    addu  $t8, $t8, $t9          # moves on every lap where the step is not 0
    sll   $v0, $v1, 16
    sra   $v0, $v0, 16
    move  $t0, $t7
    b     ring
    move  $a3, $t6
done:
    legs_repeat_next 16, $s7, $v1, $t8, $a2, $t0, $a3, $v0, $t6

    legs_repeat_ring_rows

    legs_repeat_handler $s7, $v1, $t8, $v0
    legs_repeat_row_end
    epc_ring_handler logs
