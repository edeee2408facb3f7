# A loop that stores its count's low halfword with an SWL into bytes 0-1
# of the word at 0x80110000 each pass (bytes 2-3 stay), 400,000 passes over
# a few frames, with no device access. Results at 0x80110000: +0 the last
# merged word, +4 the sum of the counts' low bytes.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8011
    sw    $zero, 0($s1)
    move  $s2, $zero
    li    $s3, 400000
    move  $s4, $zero
loop:
    addiu $s2, $s2, 1
    sll   $t1, $s2, 16
    swl   $t1, 1($s1)
    andi  $t0, $s2, 0xFF
    bne   $s2, $s3, loop
    addu  $s4, $s4, $t0
    sw    $s4, 4($s1)
done:
    b     done
    nop
