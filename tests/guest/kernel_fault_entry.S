# Puts its own handler in entry 40h of the A0 table (the word at 0x80000300),
# then makes a word load from an odd address and executes a word no MIPS I
# opcode uses. The handler keeps, per call, the cause code and EPC from the
# thread block and BadVaddr from cop0, moves the saved EPC past the faulting
# word and leaves with ReturnFromException. Words at 0x80100000:
#   +0 handler calls (2)
#   +4 first cause code (4)     +8 first EPC (the load)    +12 first BadVaddr
#   +16 second cause code (10)  +20 second EPC (the word)
#   +24 v1 after both (0x55: the load leaves it)           +28 1 at the end
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8010
    move  $t0, $s1
    addiu $t1, $s1, 32
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    la    $t0, handler
    lui   $t1, 0x8000
    sw    $t0, 0x300($t1)

    li    $v1, 0x55
    .globl fault_load
fault_load:
    lw    $v1, 1($s1)
    nop
    .globl fault_word
fault_word:
    .word 0x60000000             # primary opcode 18h: reserved
    nop
    sw    $v1, 24($s1)
    li    $t0, 1
    sw    $t0, 28($s1)
2:  b     2b
    nop

# Called by the kernel on its own stack; it never returns there.
handler:
    lui   $t2, 0x8010
    lw    $t5, 0($t2)            # calls so far pick the record: 0 or 1
    nop
    addiu $t0, $t5, 1
    sw    $t0, 0($t2)
    sll   $t6, $t5, 3
    sll   $t7, $t5, 2
    addu  $t6, $t6, $t7          # 12 bytes per record
    addu  $t6, $t6, $t2
    lui   $t0, 0x8000            # the thread block
    lw    $t0, 0x108($t0)
    nop
    lw    $t0, 0($t0)
    nop
    lw    $t1, 0x98($t0)         # Cause
    nop
    srl   $t1, $t1, 2
    andi  $t1, $t1, 31
    sw    $t1, 4($t6)
    lw    $t1, 0x88($t0)         # EPC
    nop
    sw    $t1, 8($t6)
    addiu $t1, $t1, 4
    sw    $t1, 0x88($t0)
    bnez  $t5, 4f
    nop
    mfc0  $t1, $8                # BadVaddr, for the load
    nop
    sw    $t1, 12($t2)
4:  li    $t1, 0x17              # ReturnFromException
    jal   0xB0
    nop
3:  b     3b
    nop
