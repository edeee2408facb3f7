# A loop of two blocks linked as gcc leaves a divide by a variable (the
# divide in the slot of the branch over a BREAK), which no cycle's legs
# hold, so its passes run as runs of linked memos: the first block writes
# registers through shifts, sums, an XOR and an ANDI whose results a later
# register step of the block writes again before anything reads them, from
# sources of other kinds (a word loaded with precise halves, a value that on
# odd laps carries a fraction's scalar and on even ones was loaded with
# precise halves, an LUI's both halves), beside shifts and sums whose results
# the next step reads (an SLL into a register an LUI wrote, read by an SRA
# of it; an XOR read by an ADDU). Each pass stores the registers written
# last at an address that moves through a buffer at 0x80110100. A driver
# calls the loop again lap after lap, every other lap after a full step.
# Timer 2 interrupts land among the passes; the handler at 0x80000080
# counts entries at 0x80000100 and logs each EPC in a ring at 0x80000200.
# The sums end at 0x80110900.
    .set noreorder
    .include "psx.inc"
    .macro links_lap_regs
    li    $t1, 32458
    .endm
    .include "links_drive.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    links_drive

links:
    lw    $t2, 0xC00($s3)        # precise halves
    andi  $t3, $t0, 0x1F
    sll   $t3, $t3, 5
    addu  $a2, $s4, $t3          # the address moves each pass
    sll   $v0, $t2, 3            # nothing reads these: the next writes of their registers come first
    sra   $v1, $t7, 2
    xor   $a3, $t2, $t7
    andi  $t9, $t2, 0xFF00
    addu  $t6, $t2, $t7
    subu  $t8, $t7, $t2
    srl   $t4, $t7, 1
    srl   $v0, $t2, 5            # the writes again, reading none of them
    addu  $v1, $t2, $t7
    subu  $a3, $t7, $t2
    sll   $t9, $t7, 16
    or    $t6, $t2, $zero
    sra   $t8, $t7, 3
    xor   $t4, $t7, $t2
    lui   $a1, 0x7000            # both halves
    sll   $a1, $t2, 4            # read by the SRA
    sra   $a1, $a1, 4
    xor   $a0, $t7, $t1          # read by the ADDU
    addu  $a0, $a0, $t2
    andi  $t5, $t1, 0xFF
    bne   $t5, $zero, 3f
    divu  $zero, $t4, $t5        # slot
    break 7
3:  sw    $v0, 0($a2)
    mfhi  $t5
    sw    $v1, 4($a2)
    sw    $a3, 8($a2)
    sw    $t9, 12($a2)
    sw    $t6, 16($a2)
    sw    $t8, 20($a2)
    sw    $a1, 24($a2)
    sw    $a0, 28($a2)
    addu  $s2, $s2, $t5
    addu  $s5, $s5, $t4
    addiu $t0, $t0, -1
    bne   $t0, $zero, links
    nop
    jr    $ra
    nop
