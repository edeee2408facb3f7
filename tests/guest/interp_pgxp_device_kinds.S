# Timer 2 interrupts landing in device polls whose values PGXP follows:
# Getstat rounds with the drive (cd_record.inc: the flag polled, the
# response stored to RAM byte by byte, the index port stored in a return's
# delay slot), each round's record loaded back as a word and summed; the
# serial port's status and control read as halves, GPUSTAT and I_STAT as
# words and root counter 0's count, each stored to RAM, loaded back and
# combined through shifts, sums and bitwise steps; and a LUI's value stored
# to the drive's index port in the loop's delay slot; then a wait on root
# counter 1's count, counter 2's count read, and memory card reads sent
# byte by byte through the serial port (its status polled between bytes,
# each reply stored to RAM, the replies loaded back as words and summed,
# the status read again and stored as a word). The handler logs each EPC
# as interp_block_irq's does; the words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra               # the calls below take $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    li    $s2, 400
    move  $s5, $zero
    lui   $t0, 0x1234            # a LUI's kind; its low byte selects index 0
round:
    addiu $s4, $s3, 0x40
    li    $a0, 0x01              # Getstat
    jal   record_cmd
    nop
    lw    $t5, 0x40($s3)         # the record: type, length, status, ...
    lhu   $v1, 0x1100($s0)       # root counter 0
    sw    $v1, 40($s3)
    addu  $s5, $s5, $v1
    lhu   $t6, 0x1044($s0)       # the serial port's status
    addu  $s5, $s5, $t5
    sw    $s5, 0($s3)
    sh    $t6, 4($s3)
    lhu   $t7, 0x104A($s0)       # its control
    sll   $t6, $t6, 16
    sra   $t6, $t6, 16
    sh    $t7, 6($s3)
    sw    $t7, 36($s3)
    lw    $t8, 0x1814($s0)       # GPUSTAT
    lw    $a1, 4($s3)            # both halves back as a word
    lw    $a2, 0x1070($s0)       # I_STAT
    xor   $a1, $a1, $t6
    sw    $t8, 8($s3)
    sw    $a2, 12($s3)
    lh    $a3, 6($s3)
    lw    $v0, 8($s3)
    addu  $a3, $a3, $a1
    or    $v0, $v0, $a3
    sw    $v0, 16($s3)
    sw    $a3, 20($s3)
    addiu $s2, $s2, -1
    bnez  $s2, round
    sb    $t0, 0x1800($s0)       # the index port, from a register with a shadow

    li    $s6, 24                # card exchanges
exchange:
    lhu   $a3, 0x1110($s0)       # root counter 1, then a wait on its count
wait:
    lhu   $v1, 0x1110($s0)
    nop
    subu  $v1, $v1, $a3
    andi  $v1, $v1, 0xFFFF
    sltiu $v1, $v1, 600
    bnez  $v1, wait
    nop
    lhu   $v1, 0x1120($s0)       # root counter 2, the interrupts' own
    sw    $v1, 44($s3)
    addu  $s5, $s5, $v1
    la    $s2, card_read
    addiu $s1, $s3, 0x100        # the replies
    li    $t1, 0x1003            # TX enable, select, ACK interrupt enable
    sh    $t1, 0x104A($s0)
    li    $s4, 10
    jal   send_all
    nop
    sh    $zero, 0x104A($s0)
    lhu   $t7, 0x1044($s0)       # the status again, beside a multiply (no memo holds the block)
    multu $t7, $s6
    sw    $t7, 28($s3)
    lw    $t5, 0x100($s3)        # the replies back as words
    mflo  $t8
    lw    $t6, 0x104($s3)
    addu  $s5, $s5, $t5
    xor   $s5, $s5, $t6
    addiu $s6, $s6, -1
    sw    $t8, 32($s3)
    bnez  $s6, exchange
    sw    $s5, 24($s3)

    move  $ra, $s7
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .include "cd_record.inc"

# Sends $s4 bytes from $s2, logging each reply at $s1.
send_all:
    sio0_send_bytes send_all
    jr    $ra
    nop

    .data
card_read:
    .byte 0x81, 0x52, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
