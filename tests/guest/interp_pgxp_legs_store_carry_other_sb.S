# interp_pgxp_legs_store_carry_other with an SB of $zero in place of its
# SW through $a3: while $a3 points at the loop's word every pass writes a
# byte of it between the pass before's store and its load, which must ask
# the word's kind again. The handler logs the inner count and each EPC as
# interp_pgxp_legs_count_self's. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s2, 0x8011            # the words, on a page of their own
    addiu $t1, $s2, 0x20
    sw    $t1, 0x10($s2)         # the pointer, to 0x80110020
    addiu $t1, $s2, 0x40
    sw    $t1, 0x18($s2)         # the other, to 0x80110040 first
    li    $t1, 0x40
    sw    $t1, 0x20($s2)
    li    $t1, 0x77
    sw    $t1, 0x14($s2)
    li    $v0, 8
    li    $t5, 0xF000
    timer2_irq_start 3001

    .balign 64
top:
    slti  $v1, $v0, 2
    lw    $a0, 0x14($s2)
    xori  $v1, $v1, 1
    li    $a0, 11
inner:
    lw    $a2, 0x10($s2)
    lw    $a3, 0x18($s2)
    addiu $a0, $a0, -1
    sb    $zero, 0($a3)          # the word written through another base
    lw    $a1, 0($a2)
    andi  $a0, $a0, 0xFF
    or    $a1, $a1, $v1
    bnez  $a0, inner
    sw    $a1, 0($a2)
    addiu $v0, $v0, -4
    bne   $v0, $t5, top
    andi  $v0, $v0, 0xFFFF

    sw    $v0, 0x30($s2)
    sw    $a0, 0x34($s2)
    sw    $a1, 0x38($s2)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the count, as epc_ring_handler keeps it
    nop
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 2
    lui   $k1, 0x8011
    addu  $k0, $k0, $k1
    sw    $a0, 0xC00($k0)
    lw    $k0, 0x18($k1)         # the other pointer turned
    nop
    xori  $k0, $k0, 0x60
    sw    $k0, 0x18($k1)
    epc_ring_handler logs
