# interp_pgxp_self_kept's loops, the short one copying first the OR of the
# pass before ($t9), which the outer loop sets to a 32-bit value of precise
# halves before each entry. The handler gives $t6 (the AND's first source's
# copy, the OR's second) such a value or a shift's fraction (0x4301 >> 1:
# the value 0x2180, which the AND keeps at every count, and a scalar half
# above it) as its entry count's bit 0 says. After a fraction the OR leaves
# the empty shadow, so the copy's kind after the first pass is not the one
# the next pass leaves: an entry steady on the verdict the precise halves
# made would keep the copy's precise halves (and the scalar a 16-bit value
# gets of them). After each entry the AND, the OR, the count, the copy and
# the copy plus one (a sum, which reads its scalar) are stored by the outer
# count at 0x80111000, 0x80112400, 0x80113800, 0x80114C00 and 0x80116000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s4, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s5, 0x8011            # the words, on a page of their own
    la    $t2, values
    lw    $t6, 0($t2)            # $t6's, of no shadow
    lw    $t8, 4($t2)            # the OR's start, of no shadow
    li    $a2, 0x1234
    li    $s2, 1200

    timer2_irq_start 1013

outer:
    jal   leaf                   # twice: its return goes two ways (no ring)
    nop
    jal   leaf
    addiu $a3, $a3, 2            # delay slot
    multu $a2, $a3               # a unit step: the outer loop is no run of legs
    move  $t3, $t6               # of the handler's kind
    lui   $t8, 0x0003            # the OR's, a 32-bit value of precise halves
    ori   $t8, $t8, 0x1000
    mflo  $t1
    ori   $v0, $zero, 0xE1B0     # the count, 13 passes
    ori   $a0, $zero, 0xE1A3
self:
    or    $t9, $t8, $zero        # the OR's of the pass before
    and   $t3, $t3, $v0
    addiu $v0, $v0, -1
    bne   $v0, $a0, self
    or    $t8, $t3, $t6          # delay slot
self_end:
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    sw    $t3, 0x1000($t0)
    sw    $t8, 0x2400($t0)
    sw    $v0, 0x3800($t0)
    sw    $t9, 0x4C00($t0)
    addiu $t7, $t9, 1
    sw    $t7, 0x6000($t0)
    sw    $t1, 0x80($s5)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    addiu $a2, $a2, 3            # delay slot
    move  $ra, $s4

    timer2_irq_stop

leaf:
    jr    $ra
    addiu $a3, $a3, 1

    handler_vector               # copied to 0x80000080

handler:
    lui   $k0, 0x8000
    lw    $k0, 0x100($k0)
    lui   $k1, 0x8011
    andi  $k0, $k0, 1
    bne   $k0, $zero, tprecise
    nop
    ori   $t6, $zero, 0x4301
    b     logs
    sra   $t6, $t6, 1            # delay slot: a fraction
tprecise:
    lui   $t6, 0x0003
    ori   $t6, $t6, 0x4567
    epc_ring_handler logs

    .balign 4
values:                          # $t6, the OR's start
    .word 0x00034567, 0x00001000
