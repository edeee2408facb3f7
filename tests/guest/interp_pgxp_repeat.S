# Endless self-loops as csmith's programs leave them, each left when the
# handler has counted enough timer 2 interrupts (its count at 0x80000100,
# read on every pass): from their second pass on every pass begins as the
# one before it did. One masks a word it loads through a loaded pointer
# (which the handler turns to the next of eight words) by
# a LUI + ORI constant and stores it back, then an ANDI's of another (the
# words it stores carry the bitwise results' halves, and its next pass
# loads them); one stores a halfword from an ORI of itself, a word through
# a loaded pointer, the pointer's own word then loads it back and follows
# a chain of two to a halfword. A third's registers begin each pass alike
# from its first, while the words it copies along a chain of ten take
# the first one's precise shadow one word a pass (no pass repeats the one
# before until the chain is through); it ends at the next interrupt, and
# runs twice, its words' shadows made again between. The
# data are at 0x80110000. The handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s6, 0x8011            # the data, on a page of their own
    addiu $t0, $s6, 0x80
    sw    $t0, 0($s6)            # P1, to the masked word
    addiu $t0, $s6, 0x14
    sw    $t0, 4($s6)            # P2, to the ANDI's word
    lui   $t0, 0x7FFF
    ori   $t0, $t0, 0x1234
    addiu $t1, $s6, 0x80
    addiu $t2, $s6, 0x9C
1:  sw    $t0, 0($t1)            # the words P1 names in turn
    bne   $t1, $t2, 1b
    addiu $t1, $t1, 4
    li    $t0, 0x0F0F
    sw    $t0, 0x14($s6)
    addiu $t0, $s6, 0x28
    sw    $t0, 0x20($s6)         # the second loop's pointer word
    addiu $t0, $s6, 0x30
    sw    $t0, 0x2C($s6)         # its chain's second link
    li    $t0, 0x4321
    sw    $t0, 0x30($s6)

    timer2_irq_start 0x2345

    lui   $a1, 0x5AFD
    ori   $a1, $a1, 0xEBFB       # the mask, of LUI + ORI halves
mask:
    lw    $a0, 0($s6)
    lw    $v1, 4($s6)
    lw    $v0, 0($a0)
    nop
    and   $v0, $v0, $a1
    sw    $v0, 0($a0)
    lw    $v0, 0($v1)
    nop
    andi  $v0, $v0, 0xF000        # 0: both halves, unlike the AND's
    sw    $v0, 0($v1)
    lw    $t0, 0x100($s1)
    nop
    sltiu $t0, $t0, 8
    bne   $t0, $zero, mask
    nop

    lhu   $v1, 0x18($s6)
    li    $a3, 0x879B
    addiu $t4, $s6, 0x1C
half:
    lw    $a1, 0x20($s6)
    ori   $v1, $v1, 0x9FBF
    sw    $zero, 0($t4)
    sh    $v1, 0x1A($s6)
    sw    $a3, 0($a1)
    addiu $a1, $s6, 0x28
    sw    $a1, 0x20($s6)
    lw    $a1, 0x20($s6)         # its own store, loaded back
    nop
    lw    $a1, 4($a1)
    nop
    lhu   $a1, 0($a1)
    lw    $t0, 0x100($s1)
    nop
    sltiu $t0, $t0, 16
    bne   $t0, $zero, half
    nop

    addiu $s7, $s6, 0x40
    lui   $t1, 0x1234            # precise halves
    sw    $t1, 0($s7)
    srl   $t2, $t1, 1
    sll   $t2, $t2, 1            # the same value, another shadow
    li    $s4, 2                 # two laps: the second's runs begin at once
lap:
    addiu $t3, $s7, 4
    addiu $t4, $s7, 36
1:  sw    $t2, 0($t3)
    bne   $t3, $t4, 1b
    addiu $t3, $t3, 4
    lw    $s2, 0x100($s1)
chain:                           # each pass takes the shadow one word on
    lw    $v0, 32($s7)
    lw    $v1, 28($s7)
    sw    $v0, 36($s7)
    lw    $v0, 24($s7)
    sw    $v1, 32($s7)
    lw    $v1, 20($s7)
    sw    $v0, 28($s7)
    lw    $v0, 16($s7)
    sw    $v1, 24($s7)
    lw    $v1, 12($s7)
    sw    $v0, 20($s7)
    lw    $v0, 8($s7)
    sw    $v1, 16($s7)
    lw    $v1, 4($s7)
    sw    $v0, 12($s7)
    lw    $v0, 0($s7)
    sw    $v1, 8($s7)
    sw    $v0, 4($s7)
    lw    $t0, 0x100($s1)
    nop
    beq   $t0, $s2, chain
    nop
    addiu $s4, $s4, -1
    bne   $s4, $zero, lap
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# epc_ring_handler's, which also turns P1 to the next of eight words at
# 0x80110080: the words runs before the last masked keep what they stored.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x8011
    lw    $k0, 0($k1)
    nop
    addiu $k0, $k0, 4
    andi  $k0, $k0, 0x1C
    ori   $k0, $k0, 0x80
    addu  $k0, $k0, $k1
    sw    $k0, 0($k1)
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
