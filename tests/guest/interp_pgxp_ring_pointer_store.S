# Timer 2 interrupts landing in a ring of two blocks whose second adds 1 to
# a word and stores it, loads a pointer, loads the word it points at, stores
# it back ORed with a register no step writes, then moves the pointer's
# register onto another word: a lap's store through a pointer it loads, at
# an address its steps leave in no register as the lap ends. The pointer is
# the first store's word in some turns of an outer loop (two bases onto one
# word), the next word in others; a half lands on the first store's word in
# some. A turned register's kind turns with its value: the ring runs steady
# in pairs of laps, longer than 32 steps, and its stop writes the stores'
# shadows where they went, in the order they ran, which a half stored past
# the ring merges into. Each turn starts the ORed register and the word of
# other kinds (a constant, a loaded word, halves) and runs a number of laps
# (a 16-bit countdown the ring also copies), storing the registers as the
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
    li    $s4, 12
    li    $t0, 0x1234
    sw    $t0, 0x40($s3)         # a word no store made: of the empty kind
    li    $t0, 1
    sw    $t0, 0x3C($s3)         # the flag the ring loads
outer:
    addiu $a1, $s3, 0x10         # the word the first store writes
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    move  $t3, $a1               # (slot) the pointer: the first store's word
    addiu $t3, $s3, 0x14         # or the next one
1:  sw    $t3, 0x30($s3)         # the pointer the ring loads
    sw    $s4, 0($a1)            # the word: a constant's kind
    andi  $t1, $s4, 4
    beq   $t1, $zero, 2f
    li    $a2, 0x40              # (slot) the ORed register: a constant
    lw    $a2, 0x40($s3)         # or a loaded word
    lw    $t2, 0x40($s3)
    sw    $t2, 0($a1)            # the word: a loaded one's
2:  andi  $t1, $s4, 2
    beq   $t1, $zero, 3f
    lui   $t1, 0x7E00            # (slot)
    srl   $t1, $t1, 16           # halves
    sw    $t1, 0($t3)
3:  andi  $t1, $s4, 3
    addiu $t1, $t1, -2
    beq   $t1, $zero, 4f
    move  $t4, $a1               # (slot) the half store's word: the first store's
    addiu $t4, $s3, 0x20         # or one no other step reaches
4:  andi  $t6, $s4, 1            # the turned register: 0 or 1, a constant's kind
    sll   $v0, $s4, 3            # laps: 0x300 and a few, odd or even
    addu  $v0, $v0, $s4
    addiu $v0, $v0, 0x300
    li    $t0, 1                 # never 0: the ring's exit test never taken
ring:
    move  $a3, $v0
    beq   $t0, $zero, out
    move  $t2, $zero             # (slot)
    lw    $v0, 0($a1)
    lw    $v1, 0x44($s3)         # dead
    addiu $v0, $v0, 1
    sw    $v0, 0($a1)
    lw    $t5, 0x30($s3)         # the pointer
    xori  $t6, $t6, 1
    lw    $v1, 0($t5)            # through it
    andi  $t7, $t6, 3            # of a kind its value decides in one lap of a pair alone
    sw    $t6, 0x1C($s3)
    or    $v1, $v1, $a2
    sw    $v1, 0($t5)            # through it again
    sh    $t2, 2($t4)            # a half the lap before left
    lw    $a0, 0x3C($s3)
    addiu $t5, $s3, 0x24         # the pointer's register moved past its stores, onto a word no step reaches
    addiu $v0, $a3, -1
    li    $t2, 1
    bne   $v0, $zero, ring
    andi  $v0, $v0, 0xFFFF       # (slot)
    sh    $a3, 2($t3)            # a half merged into the pointer's word's shadow as the ring left it
    lw    $v1, 0($t3)
    nop
    ring_pair_out $v0, $v1, $a0, $t7, $a3
