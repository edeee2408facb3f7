# Timer 2 interrupts landing in a self-loop shaped as csmith's compilers
# leave globals kept in memory: it loads a pointer from a global, a second
# pointer through it and a half through that, stores the half stepped back
# through the second pointer, steps a count kept in a word (its LW and its
# SW back, the loop's test on it), turns a half by an SH and stores zero to
# a word on every pass. For each row of a table the second pointer reaches
# a half of its own or one of the count's word, of the turned half's, of
# the zeroed word, of a word the pass loads, or of the word holding the
# second pointer itself (the count's word through its uncached mirror on
# one row), with the count's start; each row runs the loop a few times from
# that start, so runs meet the verdict the row before made with the
# pointers moved. The globals are at 0x80110000 on, each row's registers
# and words land at 0x80110800 on, eight words a row. The handler logs
# each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1013

    lui   $s3, 0x8011            # the globals, on a page of their own
    addiu $t1, $s3, 0x40
    sw    $t1, 0x00($s3)         # the first pointer's global: 0x80110040
    li    $t1, 0x00C0FFEE
    sw    $t1, 0x08($s3)         # a word the pass loads and leaves alone
    sw    $t1, 0x10($s3)         # the word the pass steps and turns the half by
    addiu $s6, $s3, 0x800        # each row's registers
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t1, 0($s4)            # the row's second pointer
    lw    $t5, 4($s4)            # the count's start
    li    $t7, 0x5A
    sh    $t7, 0x60($s3)         # the half of its own
    sw    $t1, 0x40($s3)         # where the first pointer leads
    li    $t1, 0x1234
    sh    $t1, 0x14($s3)         # the half the pass turns
    li    $s2, 6                 # the loop's runs a row
again:
    move  $t2, $s3
    move  $t3, $s3
    move  $t0, $s3
    move  $a0, $s3
    move  $a1, $s3
    move  $a3, $s3
    sw    $t5, 0x0C($a0)         # the count's start
loop:
    lw    $v0, 0x00($t2)         # the first pointer
    lw    $v1, 0x08($t3)         # (dead: the next load writes it)
    lw    $v1, 0($v0)            # the second, through it
    lw    $v0, 0x08($t0)
    lhu   $v0, 0($v1)            # the half, through that
    nop
    addiu $v0, $v0, 1
    sh    $v0, 0($v1)            # stepped back
    lw    $v1, 0x0C($a0)         # the count
    lw    $v0, 0x10($t0)
    lhu   $a2, 0x14($a1)
    addiu $v1, $v1, 1
    addiu $v0, $v0, 1
    xor   $v0, $v0, $a2
    slti  $a2, $v1, 14
    sh    $v0, 0x14($a1)
    sw    $zero, 0x18($a3)
    bnez  $a2, loop
    sw    $v1, 0x0C($a0)         # the count stored back

    addiu $s2, $s2, -1
    bne   $s2, $zero, again
    nop

    sw    $v0, 0($s6)
    sw    $v1, 4($s6)
    sw    $a2, 8($s6)
    lw    $t1, 0x0C($s3)
    lw    $t2, 0x14($s3)
    lw    $t3, 0x60($s3)
    lw    $t4, 0x40($s3)
    lw    $t6, 0x08($s3)
    sw    $t1, 12($s6)
    sw    $t2, 16($s6)
    sw    $t3, 20($s6)
    sw    $t4, 24($s6)
    sw    $t6, 28($s6)
    addiu $s4, $s4, 8
    bne   $s4, $s7, row
    addiu $s6, $s6, 32

    timer2_irq_stop

# The rows: the second pointer, the count's start.
    .align 2
rows:
    .word 0x80110060, -29        # a half of its own
    .word 0x80110060, 5
    .word 0x8011000C, 1          # the count's word, low half (the count steps by two)
    .word 0x80110060, -29
    .word 0x8011000E, 2          # the count's word, high half
    .word 0x80110014, -29        # the half's word
    .word 0x80110018, -29        # the zeroed word
    .word 0x80110060, -29
    .word 0x80110008, -29        # a word the pass loads (dead)
    .word 0x80110010, -29        # the word the pass steps
    .word 0x80110012, 3
    .word 0xA011000C, -8         # the count's word, through its uncached mirror
    .word 0x80110042, -29        # the second pointer's own word (it walks on from there)
    .word 0x80110060, 12
    .word 0x1F800010, -29        # the scratchpad
    .word 0x80110060, -29
rows_end:

    handler_vector               # copied to 0x80000080
    epc_ring_handler
