# Three rings as csmith's hash loops make them, whose legs end on steps
# whose registers only a later leg writes again, nothing reading their
# kinds before. The first, of two legs: two SRAs of a word of a GTE result's
# halves with fractions, branched on, whose register the next leg's first
# step loads. The second, of three: a 16-bit countdown's product through
# shifts and sums, down to an SLTIU, whose middle register lives through a
# leg with a store and a load and dies at the next lap's first load; a
# row's word takes it out of the ring once, to a leg that stores it. The
# third, of three: an SRA of a sum, whose source the next leg loads again
# before the one after loads its register; every 64th lap it leaves the
# ring there for a leg that stores it. For each row of a table of starts,
# under timer 2 interrupts whose handler logs $t0, $v1, $t9 and $v0 where
# it lands and rewrites a word the rows start from with precise halves on
# odd entries and of no shadow on even ones, then logs each EPC as
# interp_block_irq's does. The words are at 0x80110000 on, the logs at
# 0x80111000 to 0x80112000.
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
    lui   $t0, 0x8011
    ori   $t1, $t0, 0x50
    sw    $t1, 8($s3)            # the other leg's pointers
    ori   $t1, $t0, 0x54
    sw    $t1, 12($s3)
    li    $t1, 0x5A5A
    sw    $t1, 16($s3)
    sw    $t1, 4($s3)
    lui   $t1, 0x0001            # both halves precise: the loads that write the dead steps' registers again
    ori   $t1, $t1, 0x5A5A
    sw    $t1, 0x20($s3)
    li    $t1, 0x37
    sb    $t1, 0x40($s3)
    la    $t2, plain
    lw    $t1, 0($t2)            # 0x609311A0, of no shadow
    nop
    sw    $t1, 0x80($s3)
    sw    $t1, 0x28($s3)
    sw    $t1, 0x34($s3)
    gte_identity_setup           # H / Z = 0.5
    li    $t0, 0x00030007        # V0 = (7, 3, 0) -> (163.5, 121.5)
    mtc2  $t0, $0
    mtc2  $zero, $1
    nop
    cop2  0x0180001              # RTPS
    mfc2  $t1, $14
    nop
    sw    $t1, 0x3C($s3)         # a word of halves with fractions: the first ring's source
    lui   $t8, 0x0102
    ori   $t8, $t8, 0x0304
    li    $t7, -3

    timer2_irq_start 1009

    la    $s6, rows
    li    $s7, 3
row:
    lhu   $a0, 0($s6)            # the countdown's start
    lhu   $t3, 2($s6)            # the word it meets
    lw    $t4, 0x80($s3)
    lw    $t9, 0x28($s3)
    li    $a2, 1
    li    $a1, -22
    li    $s5, 7
    li    $s2, 1200
r1:
    sltiu $t6, $s5, 1
    sra   $t0, $t9, 2            # dead past the leg: the next leg loads $t0 first
    addiu $t7, $s5, -1
    subu  $t6, $a1, $t6
    sra   $t0, $t0, 1
    move  $s5, $t7
    bne   $t0, $zero, r1b
    move  $a1, $t6
    sw    $t0, 0x2C($s3)         # (a word of 0: out of the ring)
r1b:
    lw    $t0, 0x20($s3)
    addiu $s2, $s2, -1
    sw    $t9, 0x24($s3)
    lw    $t9, 0x3C($s3)         # the next lap's source
    bne   $s2, $zero, r1
    or    $s4, $s4, $t0

    li    $s2, 1500
top:
    lw    $v1, 0x20($s3)         # writes $v1 first: the product's sums die here
    beq   $s2, $zero, done
    addiu $v0, $a0, -1
    andi  $a0, $v0, 0xFFFF
    sll   $v1, $a0, 7            # dead past two legs
    addu  $v1, $a0, $v1
    sll   $v1, $v1, 2
    addu  $v1, $a0, $v1
    sll   $v0, $v1, 5
    subu  $v0, $v0, $v1
    sll   $v0, $v0, 2
    subu  $v0, $v0, $a0
    sll   $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    xor   $v0, $v0, $t3
    sltiu $v0, $v0, 1
    beq   $a2, $v0, other
    addiu $s2, $s2, -1
    or    $a1, $a1, $t4
    move  $v0, $s3
join:
    or    $a1, $a2, $a1
    sw    $a1, 0($v0)
    li    $a1, -22
    lw    $v0, 4($s3)
    b     top
    nop
other:
    sw    $v1, 0x58($s3)         # out of the ring: the product's kind stored
    lw    $v0, 8($s3)
    lw    $v1, 12($s3)
    lw    $a1, 16($s3)
    sw    $t8, 0($v0)
    move  $v0, $s3
    b     join
    sw    $t7, 0($v1)
done:
    li    $s2, 1200
r3:
    lw    $t0, 0x34($s3)         # writes $t0 first
    beq   $s2, $zero, r3done
    addiu $s2, $s2, -1
    addu  $t9, $t9, $a0
    sra   $t0, $t9, 6            # of a sum: the next leg loads its source again first
    beq   $s2, $zero, r3done
    or    $s4, $s4, $t9
    lw    $t9, 0x3C($s3)
    andi  $t1, $s2, 0x3F
    bne   $t1, $zero, r3
    sw    $t9, 0x30($s3)
    sw    $t0, 0x5C($s3)         # every 64th lap: out of the ring, which stores the SRA's kind
    b     r3
    nop
r3done:
    sw    $s4, 0x38($s3)
    addiu $s7, $s7, -1
    bne   $s7, $zero, row
    addiu $s6, $s6, 4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    sw    $t0, 0x1000($k0)
    sw    $v1, 0x1400($k0)
    sw    $t9, 0x1800($k0)
    sw    $v0, 0x1C00($k0)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 1
    bne   $k0, $zero, precise
    lui   $k1, 0x6093
    lw    $k1, 0x80($s3)
    b     logs
    sw    $k1, 0x28($s3)
precise:
    ori   $k1, $k1, 0x1100         # bits 6 and 7 clear: the first ring leaves at its leg's end
    sw    $k1, 0x28($s3)
    epc_ring_handler logs

    .balign 4
rows:                            # start, the word it meets (the product of start - 10, - 700, - 300)
    .half 40, 0xB114
    .half 0x8000, 0x86D8
    .half 0xFFFF, 0x2062
plain:
    .word 0x609311A0
