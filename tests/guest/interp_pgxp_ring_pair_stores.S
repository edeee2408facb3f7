# Timer 2 interrupts landing in a ring of two blocks whose second turns a
# register by an XOR of 1 and stores it (its kind turns with its value: no
# lap leaves the kinds as it found them, each pair of laps does), whose
# first stores the count the second copied (a 16-bit countdown by 6, a
# register its steps write) and loads the handler's count, which no store
# of the ring reaches. Neither stored word is read in the ring: a steady
# pair of laps writes their shadows as its run stops, the word each SW
# stores twice a pair of laps of the kind its last SW gave. Each turn of an
# outer loop starts the turned register and the count of other kinds
# (a constant, a loaded word, halves, a sum), runs a number of laps that
# leaves the ring in either lap of a pair, and stores the registers as the
# ring left them at 0x80110080 on; the handler loads both stored words and
# stores them in slot (entries & 63) at 0x80110200, then logs each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .include "interp_pgxp_ring_pair_out.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s3, 0x8011            # data on a page of its own
    move  $s5, $s3
    li    $s4, 8
    li    $t0, 0x1234
    sw    $t0, 0x40($s3)         # a word no store made: of the empty kind
outer:
    andi  $a1, $s4, 1            # the turned register: 0 or 1, a constant's kind
    andi  $t1, $s4, 2
    beq   $t1, $zero, 1f
    lui   $v1, 0x7E00            # (slot)
    lw    $a1, 0x40($s3)         # or a loaded word
    andi  $a1, $a1, 1
1:  srl   $v1, $v1, 16           # 0x7E00 of precise halves
    andi  $t1, $s4, 4
    beq   $t1, $zero, 2f
    addu  $v1, $v1, $s4          # (slot: no value met twice)
    lw    $t2, 0x40($s3)
    addu  $v1, $v1, $t2          # or a sum with a loaded word
    andi  $v1, $v1, 0xFFFF
2:  sll   $t1, $s4, 1            # laps: 0x300 and a few, odd or even
    addu  $t1, $t1, $s4
    addiu $t1, $t1, 0x300
    sll   $t2, $t1, 1
    addu  $t2, $t2, $t1
    sll   $t2, $t2, 1            # 6 a lap
    subu  $s2, $v1, $t2
    andi  $s2, $s2, 0xFFFF       # the count the ring leaves at
    move  $v0, $v1
ring:
    sw    $v0, 0x10($s3)         # the count the lap before copied
    lw    $t5, 0x100($s1)        # the handler's count
    addiu $v1, $v1, -6
    bne   $v1, $s2, turn
    andi  $v1, $v1, 0xFFFF       # (slot)
    b     out
    nop
turn:
    xori  $a1, $a1, 1
    andi  $t7, $a1, 3            # of a kind its value decides in one lap of a pair alone
    sw    $a1, 0x14($s3)
    b     ring
    move  $v0, $v1               # (slot)
    ring_pair_out $v0, $a1, $v1, $t5, $t7
