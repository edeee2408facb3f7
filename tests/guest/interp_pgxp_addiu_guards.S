# Timer 2 interrupts landing in a self-loop of ADDIUs whose results' kinds
# turn where their high halves move (PGXP CPU mode), among the paired
# ANDs and ORs of interp_pgxp_pair_guards: the masked count plus 0x4000 (its
# range: it carries from 0xC000), a sum of the loaded word XORed with 0x10 (of one precise half
# where the word's other half is zero; the word's low half says whether
# it carries), a byte countdown (an ANDI, then an ADDIU of -1: its range,
# through 0 every 256 passes), a sum of that XOR into a register just
# written, and a count of a scalar and both halves (an LUI and ORI's)
# stepped by 0x81, its low half carrying once a row. The operands are read
# as written just before (none, rs, both, rt). Each interrupt stores the
# results in slot (entries & 63) of a ring of eight words a slot at
# 0x80111000, flips the word by the row's mask (0x80110044) and logs its
# EPC as interp_block_irq's does. Each row's results land at 0x80110800
# on, eight words a row; the loop's word is at 0x80110040.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $s6, $s5, 0x800        # each row's words
    ori   $a3, $zero, 0x6FF      # both halves precise
    ori   $a2, $zero, 0xFFF      # both halves precise
    la    $s4, rows
    la    $s7, rows_end
row:
    ori   $a0, $zero, 0xBB       # the countdown: through 0 on passes 188, 444 and the last
    lw    $t5, 0($s4)            # the count's first value, of the empty shadow
    lw    $t0, 4($s4)            # the word's, of the empty shadow
    lw    $t2, 8($s4)            # the row's mask
    sw    $t0, 0x40($s5)
    sw    $t2, 0x44($s5)
    lui   $s3, 0
    ori   $s3, $s3, 0x100        # a scalar and both halves
    li    $s2, 700
self:
    lw    $t1, 0x40($s5)
    addiu $t5, $t5, 2
    and   $v1, $a2, $t5
    or    $t3, $v1, $t1
    and   $t4, $t3, $t3
    andi  $t2, $t5, 0xFFF0
    or    $v0, $t5, $a3
    addiu $t7, $t2, 0x4000       # the masked count's sum (none as written)
    xori  $t6, $t1, 0x0010
    addiu $t8, $t6, 0x7000       # the word's (rs)
    andi  $a0, $a0, 0xFF
    addiu $a0, $a0, -1           # the countdown (both)
    ori   $t9, $zero, 1
    addiu $t9, $t6, 0x0F00       # rt as written
    addiu $s3, $s3, 0x81
    addiu $s2, $s2, -1
    bne   $s2, $zero, self
    nop
    sw    $zero, 0x44($s5)
    sw    $v1, 0($s6)
    sw    $t3, 4($s6)
    sw    $t4, 8($s6)
    sw    $v0, 12($s6)
    sw    $t7, 16($s6)
    sw    $t8, 20($s6)
    sw    $a0, 24($s6)
    sw    $s3, 28($s6)
    addiu $s6, $s6, 32
    addiu $s4, $s4, 12
    bne   $s4, $s7, row
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the entries so far
    lui   $k1, 0x8011
    andi  $k0, $k0, 63
    sll   $k0, $k0, 5
    addu  $k0, $k0, $k1
    sw    $v1, 0x1000($k0)       # the results as the interrupt finds them
    sw    $t3, 0x1004($k0)
    sw    $t4, 0x1008($k0)
    sw    $v0, 0x100C($k0)
    sw    $t7, 0x1010($k0)
    sw    $t8, 0x1014($k0)
    sw    $a0, 0x1018($k0)
    sw    $t9, 0x101C($k0)
    lw    $k0, 0x40($k1)
    lw    $k1, 0x44($k1)
    nop
    xor   $k0, $k0, $k1
    lui   $k1, 0x8011
    sw    $k0, 0x40($k1)
    epc_ring_handler name=log

    .balign 4
rows:                            # the count's first value, the word's, the mask a handler flips it by
    .word 0x12340000, 0x12340100, 0
    .word 0xFFFFFD00, 0x00000101, 0x08000110 # the count through 0: the last OR's high half precise
    .word 0x00FF0000, 0x12340011, 0x12340110
    .word 0x0800FE00, 0x12340100, 0x00000111 # the count's bit 16 set: that half no longer
    .word 0x00000000, 0x08000000, 0x1A340101
    .word 0x00007FFE, 0x00400011, 0x00400311
    .word 0x0000BE00, 0x12340100, 0          # the masked count's sum carries
    # (The count as the row's last pass leaves it, less the passes'.)
    .word 0x12340100 - 1400, 0x12340100, 0
    .word 0x00000000 - 1400, 0x00000101, 0x08000110
    .word 0x00FF0200 - 1400, 0x12340011, 0x12340110
    .word 0x08010000 - 1400, 0x12340100, 0x00000111
    .word 0x00001000 - 1400, 0x08000000, 0x1A340101
    .word 0x00008200 - 1400, 0x00400011, 0x00400311
    .word 0x0000C000 - 1400, 0x00000101, 0x08000110
rows_end:
