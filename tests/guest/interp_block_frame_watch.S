# A loop that stores its count's low byte at 0x80110000 each pass, 400,000
# passes over a few frames, with no device access. Results at 0x80110000:
# +0 the last count's byte, +4 the sum of the counts' low bytes.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8011
    move  $s2, $zero
    li    $s3, 400000
    move  $s4, $zero
loop:
    addiu $s2, $s2, 1
    sb    $s2, 0($s1)
    andi  $t0, $s2, 0xFF
    bne   $s2, $s3, loop
    addu  $s4, $s4, $t0
    sw    $s4, 4($s1)
done:
    b     done
    nop
