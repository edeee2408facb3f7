# A nest of loops as C compilers make them (interp_cycle_self_leg.S's, 3000
# outer passes) around two countdowns on themselves entered on every outer
# pass, one leg apart: a long one (an ADDIU, an ANDI of its low half, a sum
# of a mask, a BNE and an AND into the outer count's sum in the delay slot;
# 12 passes), then a short one (an ADDIU, a sum, a BNE; its start 1 or 2 by
# the outer count's low bit, picked with no branch), too short to repay a
# self-loop's run of its own. After each outer pass's countdowns the sums
# and counts are stored by the count's low bits at 0x80110300 on. Timer 2
# interrupts land among the passes. The handler at 0x80000080 copies the
# words at 0x80110000 on into a ring at 0x80111000 (word_ring_copy), counts
# entries at 0x80000100 and logs each EPC in a ring at 0x80000200; the
# nest's sums land at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .include "cycle_nest.inc"
    cycle_nest_start
    move  $t8, $zero
    li    $t7, -1
    li    $t9, 0x7FF
    li    $s4, 3000
outer:
    cycle_nest_copy_words
    andi  $t1, $s4, 0x7C
    addu  $t1, $t1, $s3
    li    $v0, 12
    move  $t5, $zero             # the masks' sum
long:
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    addu  $t5, $t5, $t9
    bne   $v0, $zero, long
    and   $t7, $t7, $s4          # delay slot
    sw    $t7, 0x300($t1)
    sw    $t5, 0x380($t1)
    andi  $v1, $s4, 1            # the short one's start: 1 or 2
    addiu $v1, $v1, 1
    move  $t6, $zero
short:
    addiu $v1, $v1, -1
    addu  $t6, $t6, $s4
    bne   $v1, $zero, short
    nop
    sw    $t6, 0x3C0($t1)
    or    $t7, $t7, $s4
    cycle_nest_middle

    cycle_nest_end 1

    handler_vector               # copied to 0x80000080

handler:
    word_ring_copy 32            # the words as the interrupt found them
    epc_ring_handler logs
