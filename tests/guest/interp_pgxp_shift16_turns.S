# Timer 2 interrupts landing in loops that turn a half each pass (an XORI
# of 0x8000 on a register of precise halves, counted up first) and shift it
# left by 16: the result's kind has a scalar (its value) on every other
# pass, where the half's sign is clear, and none on the others, where the
# half shifted leaves 32 bits. A
# self-loop first, then a ring of two blocks whose second shifts, each on
# each turn of an outer loop of an odd count of passes (each run leaves the
# other kind). After each run and in the handler the result is shifted
# right by 20, a fraction only a scalar keeps, and stored: the runs' at
# 0x80110080 on, the handler's in slot (entries & 127) at 0x80110200; the
# handler then logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    move  $s5, $s3
    lui   $t0, 0x1000
    srl   $t0, $t0, 16           # 0x1000 of precise halves
    li    $s4, 8
self_outer:
    li    $s2, 601
self:
    addiu $t0, $t0, 1            # (no value met twice: no scalar left stands for another's)
    xori  $t0, $t0, 0x8000
    sll   $t1, $t0, 16
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    sra   $t3, $t1, 20           # the result as the loop left it, read by its scalar
    sw    $t3, 0x80($s5)
    addiu $s5, $s5, 4
    addiu $s4, $s4, -1
    bne   $s4, $zero, self_outer
    sw    $t1, 0($s3)

    li    $s4, 8
ring_outer:
    li    $s2, 401
ring:
    addiu $t0, $t0, 1
    xori  $t0, $t0, 0x8000
    lw    $t2, 0x100($s1)        # the handler's count: the way on never turns
    bltz  $t2, ring_out
    nop
    sll   $t1, $t0, 16
    addiu $s2, $s2, -1
    bne   $s2, $zero, ring
    nop
ring_out:
    sra   $t3, $t1, 20
    sw    $t3, 0x80($s5)
    addiu $s5, $s5, 4
    addiu $s4, $s4, -1
    bne   $s4, $zero, ring_outer
    sw    $t1, 4($s3)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k1, 0x100($k1)
    nop
    andi  $k1, $k1, 127
    sll   $k1, $k1, 2
    lui   $k0, 0x8011
    addu  $k1, $k1, $k0
    sra   $s7, $t1, 20           # as a scalar, its fraction
    sw    $s7, 0x200($k1)
    epc_ring_handler name=log
