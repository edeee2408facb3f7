# Timer 2 interrupts landing in a loop of legs not in a ring that walks an
# array of words stored from LUIs (both halves precise) through a pointer
# its first leg steps, while its second loads each word behind the pointer,
# XORs it into a sum and stores the sum through a second pointer beside:
# the load that asks its word's kind is in the leg a run of the legs may
# begin in. Between walks one word of the array is stored over from a
# constant (no shadow), a second from a sum past 32 bits, each at an index
# the walk count moves, and the word a walk before stored over is made a
# LUI's again: the walk meets words of other kinds at any pass. The sums are
# at 0x80110400 on, the array at 0x80110000, the handler's log at 0x80110C00.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the words, on a page of their own
    li    $t1, 64
    move  $a0, $s3
fill:
    lui   $t0, 0x1234
    sw    $t0, 0($a0)
    addiu $t1, $t1, -1
    bnez  $t1, fill
    addiu $a0, $a0, 4
    timer2_irq_start 1009

    li    $s4, 200               # the walks
    move  $v0, $zero
    move  $s5, $zero             # the word stored over (its offset)
    move  $s6, $zero             # and the second
walk:
    lui   $t0, 0x1234            # the words of the walk before made LUIs' again
    addu  $t2, $s3, $s5
    sw    $t0, 0($t2)
    addu  $t2, $s3, $s6
    sw    $t0, 0($t2)
    sll   $s5, $s4, 2            # this walk's: at 4 x (walk mod 64)
    andi  $s5, $s5, 0xFC
    addu  $t2, $s3, $s5
    li    $t0, 0x5A5             # a constant's: no shadow
    sw    $t0, 0($t2)
    sll   $s6, $s4, 4            # and at 16 x walk mod 64
    andi  $s6, $s6, 0xFC
    lui   $t0, 0x7FFF
    addu  $t0, $t0, $t0          # past 32 bits
    addu  $t2, $s3, $s6
    sw    $t0, 0($t2)
    li    $t1, 64
    move  $a0, $s3
    addiu $a1, $s3, 0x400
    b     top
    nop

    .balign 64
top:
    addiu $a0, $a0, 4
    beqz  $a0, out               # (never: the pointer is no 0)
    nop
sum:
    lw    $t0, -4($a0)
    addiu $t1, $t1, -1
    xor   $v0, $v0, $t0
    sw    $v0, 0($a1)
    bnez  $t1, top
    addiu $a1, $a1, 4
out:
    addiu $s4, $s4, -1
    bnez  $s4, walk
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: the walk's registers logged; then the EPC ring.
handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the count, as epc_ring_handler keeps it
    nop
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 4
    lui   $k1, 0x8011
    addu  $k0, $k0, $k1
    sw    $t0, 0xC00($k0)
    sw    $v0, 0xC04($k0)
    sw    $a0, 0xC08($k0)
    sw    $a1, 0xC0C($k0)
    epc_ring_handler logs
