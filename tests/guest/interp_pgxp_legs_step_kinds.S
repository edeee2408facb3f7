# Timer 2 interrupts landing in a loop of legs not in a ring that walks an
# array of words stored from LUIs (both halves precise) through a pointer
# it steps, XORs each into a sum and stores the sum through a second
# pointer beside. Between walks one word of the array is stored over from
# a constant (no shadow), a second from a sum past 32 bits, each at an index
# the walk count moves, and the word a walk before stored over is made a
# LUI's again: the walk meets words of other kinds at any pass. The sums are
# at 0x80110400 on, the array at 0x80110000, the handler's log at 0x80110C00.
    .set noreorder
    .include "psx.inc"
    .include "legs_walk.inc"
    legs_walk_start
top:
    lw    $t0, 0($a0)
    addiu $a0, $a0, 4
    beqz  $t0, out               # (never: no word is 0)
    nop
sum:
    xor   $v0, $v0, $t0
    sw    $v0, 0($a1)
    addiu $t1, $t1, -1
    bnez  $t1, top
    addiu $a1, $a1, 4
    legs_walk_end
