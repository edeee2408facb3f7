# Reads the disc each time the host asks, as a game does after the lid: it
# waits until the request count at 0x80100100 differs from the one it served
# (0x80100104), then sends Getstat until the status shows the shell neither
# open nor opened since the last Getstat (0x80100108 counts the answers with
# the shell bit, 0x8010010C holds 0x12 once the opened-shell latch answered),
# then Setloc 00:02:16, ReadN, waits for the first sector and sends Pause,
# keeping 8-byte records (interrupt type, response length, six response
# bytes) from 0x80100110 on. The served count then becomes the request count.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    sw    $zero, 0x100($s1)
    sw    $zero, 0x104($s1)
wait:
    lw    $t5, 0x100($s1)
    lw    $t6, 0x104($s1)
    nop
    beq   $t5, $t6, wait
    nop

    sw    $zero, 0x108($s1)
    sw    $zero, 0x10C($s1)
getstat:
    addiu $s4, $s1, 0x110      # the answer lands in the first record
    li    $a0, 0x01
    jal   record_cmd
    nop
    lbu   $t5, 0x112($s1)      # status byte
    lbu   $t6, 0x110($s1)      # interrupt type
    andi  $t7, $t5, 0x10
    beqz  $t7, closed
    nop
    lw    $t7, 0x108($s1)
    nop
    addiu $t7, $t7, 1
    sw    $t7, 0x108($s1)      # one more answer with the shell bit
    li    $t8, 0x12
    bne   $t5, $t8, getstat
    li    $t8, 3
    bne   $t6, $t8, getstat
    nop
    b     getstat
    sw    $t5, 0x10C($s1)      # the latch answered Getstat
closed:
    # A late answer of the lid's (or a Getstat's second) would stand in for
    # the next command's: take every interrupt still coming first.
    li    $t2, 0x8000
1:  li    $t1, 1
    sb    $t1, 0x1800($s0)
    lbu   $t3, 0x1803($s0)
    nop
    andi  $t3, $t3, 7
    bnez  $t3, 2f
    addiu $t2, $t2, -1
    bnez  $t2, 1b
    nop
    b     3f
    nop
2:  addiu $s4, $s1, 0x150      # scratch record
    jal   record_irq
    nop
    b     closed
    nop
3:  addiu $s4, $s1, 0x110
    jal   setloc_16
    nop
    li    $a0, 0x06            # ReadN
    jal   record_cmd
    nop
    jal   record_irq           # the first sector
    nop
    li    $a0, 0x09            # Pause
    jal   record_cmd
    nop
    jal   record_irq           # Pause done
    nop
    lw    $t5, 0x100($s1)
    nop
    b     wait
    sw    $t5, 0x104($s1)

    .include "cd_record.inc"
