# Plays CD audio track 2 with reports on (Setmode 0x04, Play 02) and keeps
# every report until the end-of-track interrupt. Results at 0x80100000:
# +0 reports kept, +4 the interrupt that ended the loop, +8 done marker,
# +0x10 the reports, 8 bytes each.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    move  $s3, $ra
    addiu $s4, $s1, 0x10       # next report
    move  $s5, $zero           # reports kept

    sb    $zero, 0x1800($s0)
    li    $t1, 0x04            # Setmode: report
    sb    $t1, 0x1802($s0)
    li    $a0, 0x0E
    jal   command
    nop
    li    $t1, 0x02            # Play track 02
    sb    $t1, 0x1802($s0)
    li    $a0, 0x03
    jal   command
    nop

report:
    move  $a1, $s4
    jal   wait_irq
    nop
    li    $t1, 1
    bne   $v0, $t1, done       # INT4: the track ended
    nop
    addiu $s4, $s4, 8
    b     report
    addiu $s5, $s5, 1

done:
    sw    $s5, 0x00($s1)
    sw    $v0, 0x04($s1)
    li    $t1, 0x600D
    sw    $t1, 0x08($s1)
    jr    $s3
    nop

# Writes command $a0 and waits for its first response (kept at 0x80100800).
command:
    move  $t9, $ra
    sb    $zero, 0x1800($s0)
    sb    $a0, 0x1801($s0)
    addiu $a1, $s1, 0x800
    jal   wait_irq
    nop
    jr    $t9
    nop

# Waits for an interrupt flag, copies the response (at most 8 bytes) to $a1,
# then acknowledges; returns the flag's type in $v0.
wait_irq:
    li    $t1, 1
    sb    $t1, 0x1800($s0)
1:  lbu   $v0, 0x1803($s0)
    nop
    andi  $v0, $v0, 7
    beqz  $v0, 1b
    nop
    sb    $zero, 0x1800($s0)
    li    $t2, 8
2:  lbu   $t1, 0x1800($s0)     # response bytes left?
    nop
    andi  $t1, $t1, 0x20
    beqz  $t1, 3f
    nop
    lbu   $t1, 0x1801($s0)
    beqz  $t2, 2b              # more than 8: drained, not kept
    nop
    sb    $t1, 0($a1)
    addiu $a1, $a1, 1
    b     2b
    addiu $t2, $t2, -1
3:  li    $t1, 1
    sb    $t1, 0x1800($s0)
    li    $t1, 0x1F
    sb    $t1, 0x1803($s0)
    jr    $ra
    sb    $zero, 0x1800($s0)
