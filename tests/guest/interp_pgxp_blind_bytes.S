# Loops on themselves that count a byte in memory through masks, as C
# compilers keep a global char: an LBU, an AND with a mask, an ADDIU, the
# AND again and an SB back, under timer 2 interrupts. No kind a pass makes
# is read but to make another: each pass loads its count anew, and the SB
# reads none. The mask is 0xFFFFFF9B, made as a compiler makes a constant
# from a compare (its kind a scalar's).
# First 400 passes of an outer loop, each storing a start byte of its
# count and running the count down to its first 0 (some 14 passes), then
# the same again with a SW of each count, whose kind the SW reads, and
# with each count less the last result, in a register the pass reads before it
# writes it (its kind one the pass makes).
# Then a count that spins until the handler's 48th entry sets a byte the
# pass loads too: long runs the interrupts end part-way.
# The handler stores the count's and the spin's registers (their shadows
# with them) into rings at 0x80110400 and 0x80110500, then counts and logs
# each EPC as interp_block_irq's does. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own
    move  $t4, $zero
    sh    $zero, 0x30($s3)
    sb    $zero, 0x24($s3)
    lhu   $v1, 0x30($s3)         # the mask, from a compare
    nop
    sltiu $v1, $v1, 2
    xori  $v1, $v1, 1
    addiu $v1, $v1, -101
    sll   $v1, $v1, 24
    sra   $v1, $v1, 24

    timer2_irq_start 2345

    li    $s4, 400
outer:
    andi  $t0, $s4, 0xFF         # the count's start
    sb    $t0, 0x20($s3)
count:
    lbu   $v0, 0x20($s3)
    nop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    bne   $v0, $zero, count
    sb    $v0, 0x20($s3)         # slot
    andi  $t0, $s4, 0x7F         # the same with a SW of each count, which reads its kind
    sb    $t0, 0x20($s3)
wcount:
    lbu   $v0, 0x20($s3)
    nop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    sw    $v0, 0x28($s3)
    bne   $v0, $zero, wcount
    sb    $v0, 0x20($s3)         # slot
    andi  $t0, $s4, 0x3F         # and with each count less the last result in a register
    sb    $t0, 0x20($s3)         # the pass reads before it writes it
fold:
    lbu   $v0, 0x20($s3)
    nop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    subu  $t4, $v0, $t4
    bne   $v0, $zero, fold
    sb    $v0, 0x20($s3)         # slot
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    sw    $v0, 0($s3)
    sw    $t4, 0x2C($s3)

    li    $t0, 0x77
    sb    $t0, 0x20($s3)
spin:
    lbu   $v0, 0x20($s3)
    lbu   $a1, 0x24($s3)         # the handler's stop
    and   $v0, $v1, $v0
    addiu $v0, $v0, -3
    and   $v0, $v1, $v0
    beq   $a1, $zero, spin
    sb    $v0, 0x20($s3)         # slot
    sw    $v0, 4($s3)
    sw    $a1, 8($s3)
    sw    $v1, 12($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    sw    $v0, 0x400($k0)        # the count as the interrupt found it
    sw    $a1, 0x500($k0)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    sltiu $k0, $k0, 48
    bne   $k0, $zero, ring_handler
    lui   $k1, 0x8011            # slot
    li    $k0, 1
    j     ring_handler
    sb    $k0, 0x24($k1)         # slot: the spin's stop
    epc_ring_handler ring_handler
