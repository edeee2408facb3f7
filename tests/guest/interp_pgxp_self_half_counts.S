# A loop on itself as csmith leaves a count kept in a halfword: each pass
# loads the count through a pointer taken before the loop and ORs 1 into
# it, then twice loads it by a base no step writes, adds 1 and stores it
# back (LHU, ADDIU, SH), among loads of pointers (some dead, one through a
# pointer loaded in the pass), stores of 1 and of 0 through them and an SH
# of r0 into the lower or upper half of another word. For each row of a
# table: the count's start (across 0x8000 and 0xFFFF, of precise halves or
# none), its half of its word, the half the pointer reaches (the count's,
# or the other half of its word, then ORed apart from the count), the
# pointers' shadows (none, or the LUI's kind the data's base has), the half
# the SH of r0 writes, what the handler does, and the loop: its three
# stores of 1 (two through one pointer loaded twice) of one register and
# two of 0 of r0, or those of 1 with a step between two of them writing
# the register (1, then 2), or the first of those two of another register
# (1 too, of precise halves). Timer 2 interrupts land
# among the passes; the handler counts and logs them as interp_block_irq's
# does, logs a0, t8 and the words of 1 and 0 where each lands and, by the row's switch at
# 0x80110010, adds 0x40 to the half the pointer reaches (bit 0), adds 1 to
# the other half of its word (bit 1), stores its low byte
# over it again (bit 2: the same value of another shadow), stores into the
# half the loop clears and turns the words of 1 and 0 over (bit 3), or moves
# the loop's pointer to the word of 1s to another word (bit 4). The words
# are at 0x80110010..0x80110060, each row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 13
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 9001
    lw    $t1, 4($s5)            # 1: precise halves; 2: pointers of no shadow
    lw    $t4, 8($s5)            # the count's half
    lw    $t5, 12($s5)           # the half the SH of r0 writes
    lw    $t6, 16($s5)           # the handler's switch
    lw    $t7, 20($s5)           # the half the pointer reaches, past the count's
    lw    $fp, 24($s5)           # the loop
    andi  $t0, $t1, 2
    beq   $t0, $zero, 2f
    move  $t9, $s3               # (slot) the pointers of the LUI's kind
    la    $t9, base
    lw    $t9, 0($t9)            # or of no shadow: from a word no store made
    nop
2:  addiu $t0, $t9, 0x60
    sw    $t0, 0x14($s3)         # a dead load's word
    addiu $t0, $t9, 0x28
    sw    $t0, 0x30($s3)         # the pointer to the pointer's
    addiu $t0, $t9, 0x48
    sw    $t0, 0x3C($s3)         # a pointer to a pointer
    addiu $t0, $t9, 0x4C
    sw    $t0, 0x48($s3)
    addiu $t0, $t9, 0x44
    sw    $t0, 0x38($s3)         # the pointer to the word of 0s
    addiu $t0, $t9, 0x40
    sw    $t0, 0x34($s3)         # the pointer to the word of 1s
    li    $t0, 0x5A5A
    sw    $t0, 0x50($s3)         # both halves of the cleared half's word
    sh    $t0, 0x52($s3)
    sw    $t0, 0x20($s3)         # and of the count's word
    sh    $t0, 0x22($s3)
    addiu $t0, $t9, 0x50
    addu  $t0, $t0, $t5
    sw    $t0, 0x2C($s3)         # the pointer to the half cleared
    addiu $t0, $t9, 0x20
    addu  $t0, $t0, $t4
    xor   $t0, $t0, $t7
    sw    $t0, 0x28($s3)         # the pointer
    half_count_set
call:
    lui   $v1, 0x8011
    addu  $v1, $v1, $t4          # the count's base: its half at 0x20($v1)
    la    $t8, passes
    lw    $t8, 0($t8)            # passes by call, from a word no store made (no shadow)
    sll   $t3, $fp, 2
    la    $t0, loops
    addu  $t0, $t0, $t3
    lw    $t0, 0($t0)
    nop
    jalr  $t0
    nop
    half_count_called
    lw    $t0, 0x20($s3)
    lw    $t1, 0x40($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    lw    $t0, 0x44($s3)
    lw    $t1, 0x50($s3)
    sw    $t0, 8($s7)
    sw    $t1, 12($s7)
    lw    $t0, 0x58($s3)
    sw    $a0, 16($s7)
    sw    $t0, 20($s7)
    addiu $s7, $s7, 24
    half_count_next 28

# The loop, its bases set as csmith's are: t1 the pointer's half through
# its pointers, t2 the half it clears, v1 the count's base; t8 its passes.
    .macro spin_loop between, other
    lw    $v0, 0x30($s3)
    lui   $t7, 0x8011
    lw    $t2, 0x2C($s3)
    lw    $t1, 0($v0)
    lui   $t0, 0x8011
    lui   $a3, 0x8011
    lui   $v0, 0x8011
    lui   $a2, 0x8011
    li    $a1, 1
    .if \other
    lui   $t9, 0
    ori   $t9, $t9, 0xFFFF
    and   $t9, $a1, $t9          # 1 too, of precise halves
    .endif
1:
    lhu   $a0, 0($t1)            # the count through its pointer
    lw    $t3, 0x14($t7)         # (dead)
    lw    $t3, 0x34($t0)         # the pointer to the word of 1s
    ori   $a0, $a0, 1
    sw    $a1, 0($t3)
    sh    $a0, 0($t1)
    lhu   $a0, 0x20($v1)         # the same half by a base no step writes
    lw    $t3, 0x34($t0)         # (dead)
    lw    $t3, 0x3C($a3)         # a pointer to a pointer
    addiu $a0, $a0, 1
    lw    $t3, 0($t3)            # (dead: through it)
    sh    $a0, 0x20($v1)
    lw    $a0, 0x38($v0)         # (dead)
    sh    $zero, 0($t2)
    lw    $t6, 0x34($a2)
    lw    $t5, 0x38($v0)
    lw    $t3, 0x3C($a3)
    lhu   $a0, 0x20($v1)
    lw    $t3, 0($t3)            # (dead)
    lw    $t3, 0x38($v0)         # (dead)
    lw    $t4, 0x34($a2)
    lw    $t3, 0x38($v0)
    addiu $a0, $a0, 1
    .if \other
    sw    $t9, 0($t6)            # another register of the same value to the same word
    .else
    sw    $a1, 0($t6)
    .endif
    .if \between
    addiu $a1, $a1, 1            # the register written between its stores
    .endif
    sh    $a0, 0x20($v1)
    sw    $zero, 0($t5)
    sh    $zero, 0($t2)
    sw    $a1, 0($t4)
    .if \between
    addiu $a1, $a1, -1
    .endif
    addiu $t8, $t8, -1
    bne   $t8, $zero, 1b
    sw    $zero, 0($t3)          # slot
    jr    $ra
    andi  $t4, $v1, 3            # (slot) the count's half again
    .endm

spin:
    spin_loop 0, 0
spin_between:
    spin_loop 1, 0
spin_other:
    spin_loop 0, 1

    handler_vector               # copied to 0x80000080

# The handler: a0, t8 and the words of 1 and 0 logged; by the switch, the count moved on, the
# other half of its word moved on, the count's low byte stored over it
# again, the cleared half and the words of 1 and 0 written, or the pointer
# to the word of 1s moved; then the EPC ring.
    half_count_handler 3         # a0 and t8 logged where each lands
    sw    $a0, 0x800($k0)
    sw    $t8, 0x804($k0)
    lw    $t0, 0x34($k1)         # and the words of 1 and 0 (their shadows as the loop left them)
    lw    $t1, 0x38($k1)
    lw    $t0, 0($t0)
    lw    $t1, 0($t1)
    nop
    sw    $t0, 0xA00($k0)
    sw    $t1, 0xA04($k0)
    half_count_switch 0x28
    beq   $t1, $zero, 4f
    nop
    lw    $t0, 0x2C($k1)
    li    $t1, 0x0707
    sh    $t1, 0($t0)
    lw    $t0, 0x34($k1)
    nop
    sw    $zero, 0($t0)
    lw    $t0, 0x38($k1)
    nop
    sw    $t1, 0($t0)
4:  andi  $t1, $k0, 16
    beq   $t1, $zero, 5f
    nop
    lw    $t0, 0x34($k1)
    nop
    xori  $t0, $t0, 0x18         # 0x80110040 <-> 0x80110058
    sw    $t0, 0x34($k1)
5:  half_count_handler_end

    .balign 4
loops:
    .word spin, spin_between, spin_other
passes:
    .word 37
base:
    .word 0x80110000
rows:                            # start, precise, count's half, cleared half, switch, pointer's half, loop
    .word 0x19DE, 0, 0, 0, 0, 0, 0
    .word 0x7FF0, 3, 2, 2, 1, 0, 0
    .word 0xFFC1, 2, 2, 0, 2, 0, 0
    .word 0x0101, 1, 0, 2, 4, 0, 0
    .word 0xFFF0, 3, 0, 0, 3, 0, 0
    .word 0x1234, 2, 2, 2, 8, 0, 0
    .word 0x4000, 1, 0, 0, 21, 0, 0
    .word 0xFFE1, 3, 0, 2, 4, 2, 0
    .word 0x7FC0, 2, 2, 0, 3, 2, 0
    .word 0x8001, 0, 0, 0, 2, 2, 0
    .word 0x2345, 3, 0, 2, 8, 0, 1
    .word 0x5A01, 2, 2, 0, 8, 0, 2
    .word 0xFF80, 1, 0, 0, 9, 2, 1
