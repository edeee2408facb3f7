# A disc swap as the guest sees it, in three phases (word at 0x80100100):
# 0: Setloc 00:02:16, ReadN, the first sector to 0x80110000 by DMA; the
#    stream keeps running when the program returns (the host swaps discs).
# 1: the lid INT5, Getstat, ReadN refused while the shell is open.
# 2 (after the shell closed): Getstat twice, Setloc, ReadN, the sector to
#    0x80110800, Pause.
# Each step keeps an 8-byte record (type, length, six response bytes) at
# 0x80100010 + 0x100 * phase; done markers 0x600D at 0x80100000 + 4 * phase.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80          # I/O base
    lui   $s1, 0x8010          # results
    move  $s3, $ra
    lw    $s2, 0x100($s1)      # phase
    nop
    sll   $s4, $s2, 8
    addu  $s4, $s4, $s1
    addiu $s4, $s4, 0x10       # this phase's records

    lw    $t1, 0x10F0($s0)     # DPCR: enable channel 3
    lui   $t2, 0
    ori   $t2, $t2, 0x8000
    or    $t1, $t1, $t2
    sw    $t1, 0x10F0($s0)

    li    $t1, 1
    beq   $s2, $t1, phase1
    nop
    bnez  $s2, phase2
    nop

    jal   setloc_16
    nop
    li    $a0, 0x06            # ReadN
    jal   record_cmd
    nop
    jal   record_irq           # disc 1's sector
    nop
    lui   $a0, 0x8011
    jal   take_sector
    nop
    b     finish
    nop

phase1:
    jal   record_irq           # INT5 [0x11, 0x08]: the shell opened
    nop
    li    $a0, 0x01            # Getstat
    jal   record_cmd
    nop
    li    $a0, 0x06            # ReadN: refused while open
    jal   record_cmd
    nop
    b     finish
    nop

phase2:
    li    $a0, 0x01            # Getstat: the shell was opened
    jal   record_cmd
    nop
    li    $a0, 0x01            # Getstat: closed
    jal   record_cmd
    nop
    jal   setloc_16
    nop
    li    $a0, 0x06            # ReadN
    jal   record_cmd
    nop
    jal   record_irq           # disc 2's sector
    nop
    lui   $a0, 0x8011
    ori   $a0, $a0, 0x0800
    jal   take_sector
    nop
    li    $a0, 0x09            # Pause
    jal   record_cmd
    nop

finish:
    sll   $t1, $s2, 2
    addu  $t1, $t1, $s1
    li    $t2, 0x600D
    sw    $t2, 0($t1)
    jr    $s3
    nop

    .include "cd_sector.inc"

    .include "cd_record.inc"
