# A loop that moves its count into GTE data register 0 and stores it back
# with an SWC2 at 0x80110000 each pass, 400,000 passes over a few frames,
# with no device access. Results at 0x80110000: +0 the last count, +4 the
# sum of the counts' low bytes.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    mfc0  $t0, $12
    lui   $t1, 0x4000
    or    $t0, $t0, $t1
    mtc0  $t0, $12
    nop
    lui   $s1, 0x8011
    move  $s2, $zero
    li    $s3, 400000
    move  $s4, $zero
loop:
    addiu $s2, $s2, 1
    mtc2  $s2, $0
    andi  $t0, $s2, 0xFF
    nop
    swc2  $0, 0($s1)
    bne   $s2, $s3, loop
    addu  $s4, $s4, $t0
    sw    $s4, 4($s1)
done:
    b     done
    nop
