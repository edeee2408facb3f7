# Cycles of blocks whose words lie 4 KB apart, so that each block of a cycle
# evicts the lines of the one before and every block misses on every pass:
# two blocks of two lines; three, begun at a line's first, third and second
# word, the last ending in a short block of its own that hits; five of one
# line, the fourth's fall-through a short block that hits, where a branch
# goes every eighth pass to a sixth block on the same line instead. The
# three-block cycle stores into its first block's code every sixteenth pass
# (an ADDIU's immediate, which the next pass adds). Timer 2 interrupts land among the passes; the handler at 0x80000080
# counts entries at 0x80000100 and logs each EPC in a ring at 0x80000200. The
# sums end in `data` and in t1-t9.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    la    $s3, data
    li    $s2, 1500
    jal   two_a
    li    $s4, 0                 # delay slot
    sw    $t8, 8($s3)
    li    $s2, 1000
    jal   three_a
    nop
    sw    $t8, 12($s3)
    li    $s2, 800
    jal   five_a
    nop
    sw    $t8, 16($s3)
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0, 0, 0, 0, 0

    # Each cycle's blocks on the same lines, 4 KB apart, clear of the code above.
    .balign 4096
    .space 0x400
region:
# Two blocks, two lines each.
two_a:
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    xor   $t2, $t1, $s2
    sll   $t3, $t2, 2
    addu  $t4, $t4, $t3
    b     two_b
    srl   $t5, $t4, 3            # delay slot

    .balign 64
# Three blocks, the last one's way around its store every sixteenth pass.
three_a:
    addu  $t6, $t6, $t1
    addiu $t5, $t5, 1            # its immediate grows every sixteenth pass
    xor   $t7, $t6, $t5
    b     three_b
    sw    $t7, 4($s3)            # delay slot

    .balign 64
# Five blocks, one line each, the fourth's branch to `five_alt` taken every
# eighth pass.
five_a:
    addu  $t1, $t1, $t2
    xor   $t2, $t1, $s2
    b     five_b
    sll   $t3, $t2, 1            # delay slot

    .org  region - _start + 0x1000
two_b:
    addu  $t6, $t6, $t5
    or    $t7, $t6, $t1
    sw    $t7, 4($s3)
    addiu $s2, $s2, -1
    bnez  $s2, two_a
    xor   $t8, $t8, $t7          # delay slot
    jr    $ra
    nop

    .org  region - _start + 0x1048
three_b:
    lw    $t0, 4($s3)
    addu  $t8, $t8, $t0
    sltu  $t9, $t8, $t6
    addu  $t1, $t1, $t9
    b     three_c
    srl   $t2, $t8, 2            # delay slot

    .org  region - _start + 0x1080
five_b:
    addu  $t4, $t4, $t3
    or    $t5, $t4, $t1
    b     five_c
    lw    $t0, 0($s3)            # delay slot

    .org  region - _start + 0x2044
three_c:
    addu  $t3, $t3, $t2
    xor   $t4, $t3, $t7
    andi  $t9, $s2, 15
    bnez  $t9, 1f
    addiu $s2, $s2, -1           # delay slot
    la    $t0, three_a
    lw    $t9, 4($t0)
    nop
    addiu $t9, $t9, 1            # the ADDIU adds one more
    sw    $t9, 4($t0)
1:  bnez  $s2, three_a
    xor   $t8, $t8, $t4          # delay slot
    jr    $ra
    nop

    .org  region - _start + 0x2080
five_c:
    addu  $t6, $t6, $t0
    nor   $t7, $t6, $t5
    b     five_d
    sra   $t7, $t7, 2            # delay slot

    .org  region - _start + 0x3080
five_d:
    addu  $t8, $t8, $t7
    andi  $t9, $s2, 7
    beqz  $t9, five_alt
    addiu $s2, $s2, -1           # delay slot
    b     five_e
    xor   $t9, $t8, $t6          # delay slot

    .org  region - _start + 0x4080
five_e:
    addu  $t1, $t1, $t9
    sw    $t8, 4($s3)
    bnez  $s2, five_a
    srl   $t2, $t1, 1            # delay slot
    jr    $ra
    nop

    .org  region - _start + 0x5080
five_alt:
    sll   $t9, $t8, 3
    subu  $t9, $t9, $t6
    b     five_e
    addiu $s4, $s4, 1            # delay slot
