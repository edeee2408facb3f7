# Where a read of the drive's response port leaves the drive. The phase word
# at 0x80100100 picks the scene: 0 Getstat with the shell closed, then the
# empty response FIFO read after a wait; 1 the lid's INT5 (the host opened
# the shell) taken, then the same read; 2 as 0 with the data FIFO read
# instead. Done marker 0x600D at 0x80100000, the byte read at 0x80100008.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    move  $s3, $ra
    lw    $s2, 0x100($s1)      # phase
    addiu $s4, $s1, 0x10
    li    $t1, 1
    beq   $s2, $t1, lid
    nop
    li    $a0, 0x01            # Getstat
    jal   record_cmd
    nop
    b     wait
    nop
lid:
    jal   record_irq           # INT5 [0x11, 0x08]
    nop
wait:
    li    $t1, 600             # guest time with no device access
1:  bnez  $t1, 1b
    addiu $t1, $t1, -1
    li    $t1, 2
    beq   $s2, $t1, data
    nop
    lbu   $t2, 0x1801($s0)     # the response FIFO, drained
    b     done
    nop
data:
    lbu   $t2, 0x1802($s0)     # the data FIFO, empty
done:
    nop
    sw    $t2, 8($s1)
    li    $t2, 0x600D
    sw    $t2, 0($s1)
    jr    $s3
    nop

    .include "cd_record.inc"
