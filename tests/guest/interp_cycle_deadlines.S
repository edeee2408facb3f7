# Loops of legs whose counts differ from leg to leg, run across timer 2
# and VBlank interrupts. Each round gives timer 2 another target, 0x40 on
# to 0x43F in steps of 7 cycles, so the deadlines fall at every offset of
# the legs' passes, some within a leg of the run's start, some right at a
# transfer. One loop's legs alternate (no ring): its top, a long leg of
# loads and a short one, each going on to its end; the other goes round
# three legs in order (a ring) of 1, 5 and 9 words. The handler counts
# entries at 0x80000100 and VBlanks at 0x80000104, logs each EPC in a ring
# at 0x80000200 and acknowledges timer 2 and VBlank; the sums land at
# 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    sw    $zero, 0x104($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t0, 0x1357
    sw    $t0, 0($s3)
    li    $t0, 0x2468
    sw    $t0, 4($s3)
    li    $t0, 0x0BAD
    sw    $t0, 8($s3)

    li    $t0, 0x40
    sw    $t0, 0x1128($s0)       # timer 2: the first target
    li    $t0, 0x58              # IRQ at the target, repeated, reset there
    sw    $t0, 0x1124($s0)
    sw    $zero, 0x1070($s0)     # pending lines cleared
    li    $t0, 0x41              # timer 2 and VBlank unmasked
    sw    $t0, 0x1074($s0)
    li    $t0, 0x00000401        # SR: IM2 and IEc, RAM exception vectors
    mtc0  $t0, $12
    nop

    move  $t8, $zero
    li    $s4, 2400              # rounds
round:
    sll   $t0, $s4, 3            # target 0x40 + (7 * round mod 0x400)
    subu  $t0, $t0, $s4
    andi  $t0, $t0, 0x3FF
    addiu $t0, $t0, 0x40
    sw    $t0, 0x1128($s0)
    li    $t1, 0x58
    sw    $t1, 0x1124($s0)       # the mode's write starts the count from 0

    li    $v0, 40                # the legs that alternate
a_top:
    andi  $t0, $v0, 1
    bne   $t0, $zero, a_odd
    addu  $t8, $t8, $v0          # delay slot
    lw    $a0, 0($s3)            # the long leg: loads
    lw    $a1, 4($s3)
    addu  $t8, $t8, $a0
    xor   $t8, $t8, $a1
    lw    $a2, 8($s3)
    sll   $t9, $t8, 1
    addu  $t8, $t8, $a2
    b     a_next
    srl   $t9, $t9, 3            # delay slot
a_odd:
    addiu $t8, $t8, 3            # the short leg runs on into the end's words
a_next:
    sw    $t8, 0x10($s3)
    addiu $v0, $v0, -1
    bne   $v0, $zero, a_top
    sw    $t9, 0x14($s3)         # delay slot

    li    $v0, 30                # the ring
b_one:
    b     b_two
    addiu $t8, $t8, 1            # delay slot
b_three:
    lw    $a0, 0x10($s3)
    lw    $a1, 0x14($s3)
    addu  $t8, $t8, $a0
    subu  $t8, $t8, $a1
    sw    $t8, 0x18($s3)
    lw    $a2, 0x18($s3)
    addiu $v0, $v0, -1
    xor   $t8, $t8, $a2
    bne   $v0, $zero, b_one
    sw    $v0, 0x1C($s3)         # delay slot
    b     b_done
    nop
b_two:
    lw    $a0, 8($s3)
    sll   $t9, $t8, 2
    addu  $t8, $t8, $a0
    b     b_three
    xor   $t8, $t8, $t9          # delay slot
b_done:

    addiu $s4, $s4, -1
    bne   $s4, $zero, round
    nop

    sw    $t8, 0x40($s3)
    lw    $t0, 0x10($s3)
    nop
    sw    $t0, 0x44($s3)
    mtc0  $zero, $12
    nop
    sw    $zero, 0x1124($s0)
    sw    $zero, 0x1074($s0)
    move  $ra, $s6
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# Uses k0/k1 only.
handler:
    lui   $k1, 0x8000
    epc_ring_count
    lui   $k1, 0x1F80
    lw    $k0, 0x1070($k1)
    nop
    andi  $k0, $k0, 1
    beq   $k0, $zero, 1f
    lui   $k1, 0x8000            # delay slot
    lw    $k0, 0x104($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, 0x104($k1)
1:  lui   $k1, 0x1F80
    addiu $k0, $zero, -66        # acknowledge timer 2 and VBlank
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
