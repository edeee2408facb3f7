# A loop of nine blocks whose eight taken each lap hold a way out to the
# ninth, taken once in 256 laps: an if/else on the count's low bit, four
# blocks of sums, a test of the count's low byte (the ninth block, a detour
# of its own, where it is 0) and the loop's own test. The runs of the
# eight go on for hundreds of transfers before they leave for the ninth.
# Timer 2 interrupts land among the laps, seldom; the handler counts and
# logs them. The sums land at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 0xF000

    lui   $s3, 0x8011            # data on a page of its own
    li    $s2, 2
    move  $a0, $zero
    move  $a1, $zero
    move  $a2, $zero
    move  $a3, $zero
    move  $t5, $zero
outer:
    li    $t0, 0x3000
top:
    andi  $t1, $t0, 1
    beq   $t1, $zero, even
    addiu $t0, $t0, -1           # delay slot
    addiu $a0, $a0, 1
    b     join
    xor   $a2, $a2, $t0          # delay slot
even:
    addiu $a1, $a1, 3
    b     join
    addu  $a2, $a2, $t0          # delay slot
join:
    sll   $t2, $a2, 3
    b     sum2
    addu  $a3, $a3, $t2          # delay slot
sum2:
    srl   $t3, $a3, 5
    b     sum3
    xor   $a3, $a3, $t3          # delay slot
sum3:
    addu  $t4, $a0, $a1
    b     test
    subu  $a2, $a2, $t4          # delay slot
test:
    andi  $t2, $t0, 0xFF
    bne   $t2, $zero, back
    nop
    addiu $t5, $t5, 1            # the ninth block, once in 256 laps
    b     back
    xor   $a3, $a3, $t5          # delay slot
back:
    bne   $t0, $zero, top
    nop
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    sw    $a0, 0($s3)
    sw    $a1, 4($s3)
    sw    $a2, 8($s3)
    sw    $a3, 12($s3)
    sw    $t5, 16($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080
    epc_ring_handler
