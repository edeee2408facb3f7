# interp_pgxp_ring_vertex_sums' ring whose load pointer starts with both
# halves precise (a LUI and two ADDIUs none of which carries): its ADDIU
# keeps them each lap till its low half carries mid-pass, from then on
# neither. Each pass's last lap stores the pointer past the ring, its kind
# the last lap's.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8012            # the halves, four a vertex (the last unused), across a 64K line
    addiu $s3, $s3, -0x60
    la    $t0, halves
    la    $t1, halves_end
    move  $t2, $s3
    move  $t5, $zero
copy:
    lh    $t3, 0($t0)
    andi  $t4, $t5, 1
    bne   $t4, $zero, 1f         # every other half through a sum
    addiu $t5, $t5, 1
    addiu $t3, $t3, 0x1234
    addiu $t3, $t3, -0x1234
1:  sh    $t3, 0($t2)
    addiu $t0, $t0, 2
    bne   $t0, $t1, copy
    addiu $t2, $t2, 2

    timer2_irq_start 1009

    addiu $s7, $s3, 0x400        # each pass's sums after the last one's
    addiu $s5, $s3, 0x2800       # each pass's last lap's registers, after all the sums
    li    $s4, 32
pass:
    lui   $a2, 0xFFFC            # the constants no step of the lap writes
    ori   $a2, $a2, 0xE000
    lui   $a3, 0x0006
    ori   $a3, $a3, 0x4000
    lui   $t0, 0x007D
    lui   $a1, 0x8011            # 0x8011FFA0, both halves precise
    addiu $a1, $a1, 0x7FFF
    addiu $a1, $a1, 0x7FA1
    move  $a0, $s7
    addiu $t1, $a0, 12 * 24
    move  $s7, $t1
ring:
    lh    $t5, 0($a1)
    lh    $t3, 4($a1)
    sll   $v0, $t5, 3
    subu  $v0, $v0, $t5
    sll   $t2, $t3, 3
    sll   $t6, $t3, 5
    subu  $t2, $t2, $t3
    subu  $t6, $t6, $t3
    sll   $v0, $v0, 4
    lh    $t4, 2($a1)
    subu  $v0, $v0, $t5
    sll   $v1, $t5, 5
    sll   $t2, $t2, 4
    sll   $t6, $t6, 2
    subu  $t2, $t2, $t3
    subu  $v1, $v1, $t5
    subu  $t6, $t6, $t3
    sll   $v0, $v0, 3
    subu  $v0, $v0, $t5
    sll   $t8, $t4, 5
    sll   $t2, $t2, 2
    sll   $v1, $v1, 6
    sll   $t6, $t6, 2
    subu  $t8, $t8, $t4
    subu  $t6, $t6, $t3
    sll   $t7, $t5, 10
    subu  $t2, $t2, $t3
    addu  $v1, $v1, $t5
    sll   $v0, $v0, 2
    subu  $v0, $v0, $t5
    sll   $t2, $t2, 2
    addu  $t5, $t7, $a2
    addu  $v1, $v1, $t0
    sll   $t7, $t8, 7
    sll   $t4, $t4, 10
    sll   $t8, $t6, 3
    sll   $t9, $t3, 11
    addu  $t2, $t2, $t3
    addu  $v0, $v0, $a3
    addu  $t5, $t5, $t7
    subu  $v1, $v1, $t4
    subu  $t3, $t8, $t6
    subu  $v0, $v0, $t9
    addu  $t2, $t5, $t2
    addu  $v1, $v1, $t3
    sra   $v0, $v0, 12
    sra   $t2, $t2, 12
    sra   $v1, $v1, 12
    sw    $v0, 0($a0)
    sw    $t2, 4($a0)
    sw    $v1, 8($a0)
    addiu $a0, $a0, 12
    bne   $t1, $a0, ring
    addiu $a1, $a1, 8

    sw    $v0, 0($s5)            # the last lap's sums and chains, stored past the ring
    sw    $t2, 4($s5)
    sw    $v1, 8($s5)
    sw    $t3, 12($s5)
    sw    $t6, 16($s5)
    sw    $t8, 20($s5)
    sw    $a0, 24($s5)           # and the stepped pointers, their kinds as the ADDIUs left them
    sw    $a1, 28($s5)
    addiu $s5, $s5, 32

    move  $a1, $s3               # each vertex's first half turned
    addiu $t1, $s3, 8 * 24
turn:
    lh    $t3, 0($a1)
    nop
    subu  $t3, $zero, $t3
    sh    $t3, 0($a1)
    addiu $a1, $a1, 8
    bne   $a1, $t1, turn
    nop
    addiu $s4, $s4, -1
    bne   $s4, $zero, pass
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    epc_ring_handler logs

    .balign 4
halves:                          # 24 vertices of three halves and a spare
    .half 100, -200, 300, 0
    .half -512, 511, -1, 0
    .half 0, 0, 0, 0
    .half -9000, -8500, -9362, 0
    .half -8193, 9000, -8192, 0
    .half 7, -7, 4096, 0
    .half -32768, 32767, -32768, 0
    .half 32767, -32768, 32767, 0
    .half 0, 0, 0, 0
    .half -1, -1, -1, 0
    .half 1, 1, 1, 0
    .half -9361, -9363, -8194, 0
    .half 255, -256, 1023, 0
    .half -4096, 4095, -2048, 0
    .half 12, -300, 477, 0
    .half -77, 8191, -8191, 0
    .half 16384, -16384, 0, 0
    .half -5, 0, 5, 0
    .half 2047, -2049, 333, 0
    .half -333, 2049, -2047, 0
    .half 0, 0, 0, 0
    .half 6000, -6000, 6000, 0
    .half -123, 456, -789, 0
    .half 31, -31, 63, 0
halves_end:
