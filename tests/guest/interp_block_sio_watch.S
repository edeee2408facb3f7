# A loop that reads the serial port's data register (its reads run the
# debug server's polls) and stores its count's low byte at 0x80110000 each
# pass, 40,000 passes. Results at 0x80110000: +0 the last count's byte, +4
# the sum of the bytes read.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8011
    move  $s2, $zero
    li    $s3, 40000
    move  $s4, $zero
loop:
    lbu   $t0, 0x1040($s0)     # the port's data
    addiu $s2, $s2, 1
    sb    $s2, 0($s1)
    bne   $s2, $s3, loop
    addu  $s4, $s4, $t0
    sw    $s4, 4($s1)
done:
    b     done
    nop
