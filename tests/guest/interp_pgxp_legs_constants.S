# Timer 2 interrupts landing in nests of loops (an inner loop of three
# passes inside a middle one inside an outer one, their blocks a run of
# legs) whose constants (ADDIU of r0: 16-bit both signs, the bounds, small
# ones, one in a branch's slot) overwrite registers of other kinds: a word
# loaded with both halves precise (an LUI's), a sum past 32 bits (its scalar
# apart from its value), a 16-bit value with its scalar. Each is then read
# by a bitwise step, a sum or a store, and a store is loaded back into a
# sum. The handler stores the registers the constants write, in its turn
# overwrites one with a kind of its own (an LUI's), then logs each EPC as
# epc_ring_handler's. The words are at 0x80110000 on, its log at 0x80110C00.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the words, on a page of their own
    sw    $zero, 0x408($s3)      # the handler's turns
    lui   $t0, 0x1234
    sw    $t0, 0x40($s3)         # a word of an LUI's shadow
    timer2_irq_start 1009

    li    $s4, 300               # the outer passes
    move  $v0, $zero             # a checksum
outer:
    lw    $a1, 0x40($s3)         # both halves precise
    sll   $t7, $v0, 5
    subu  $v0, $t7, $v0          # x 31: past 32 bits
    addiu $t8, $s4, 0x1000       # 16-bit: its value's scalar
    addu  $t9, $v0, $v0          # past 32 bits too
    li    $t2, 3                 # the middle passes
middle:
    addu  $v0, $v0, $a1
    li    $a1, 9                 # over the loaded word's kind
    li    $t1, 3                 # the inner passes
inner:
    or    $t3, $a1, $t1
    sw    $t3, 0($s3)
    lw    $t4, 0($s3)            # the word just stored
    addiu $t1, $t1, -1
    sw    $t4, 4($s3)
    addu  $t5, $t4, $v0
    sw    $t5, 8($s3)
    bne   $t1, $zero, inner
    li    $a1, -32768            # the lowest, in the slot
    li    $v1, 32767             # the highest
    addu  $t6, $v1, $a1
    sw    $t6, 12($s3)
    sw    $a1, 16($s3)
    li    $t8, -1                # over the 16-bit value's scalar
    xor   $t6, $t8, $t9
    sw    $t6, 20($s3)
    li    $t9, 0x4000            # over the sum past 32 bits
    sw    $t9, 24($s3)
    sw    $t8, 28($s3)
    addiu $t2, $t2, -1
    bne   $t2, $zero, middle
    sw    $v1, 32($s3)
    addu  $t0, $t8, $t9          # the constants' sum
    sw    $t0, 36($s3)
    sw    $v0, 44($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: the constants' registers logged by entry; on odd turns $a1
# takes an LUI's kind; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lw    $k0, 0x100($k1)        # the count, as epc_ring_handler keeps it
    nop
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 4
    lui   $k1, 0x8011
    addu  $k0, $k0, $k1
    sw    $a1, 0xC00($k0)
    sw    $t8, 0xC04($k0)
    sw    $t9, 0xC08($k0)
    sw    $v1, 0xC0C($k0)
    lw    $t1, 0x408($k1)        # the turns
    nop
    andi  $t0, $t1, 1
    beq   $t0, $zero, 1f
    addiu $t1, $t1, 1
    lui   $a1, 0x0002
1:  sw    $t1, 0x408($k1)
    lui   $k1, 0x8000
    lw    $t1, 0x184($k1)
    lw    $t0, 0x180($k1)
    epc_ring_handler logs
