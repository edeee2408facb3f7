# Timer 2 interrupts landing in runs of legs whose inner loop ORs, XORs and
# NORs registers no step of it writes into a register stored a word a pass
# after each leave, as interp_pgxp_legs_dead_web's second run does, while
# each outer pass trades one of those roots with a spare register by copies:
# the roots the inner loop leaves with differ from one outer pass to the
# next. In the first row the two words differ in the bits the OR keeps
# (so does the stored register's low-half flag), their kinds alike; then
# two rows trade a word for itself; the last two trade one word made two
# ways, its low half precise (LUI and ORI) or not (XORI), both ways round.
# The registers land at 0x80110800 on, eight words a row, each row's
# stores at 0x80111000 + 0x1000 a row on, and the handler saves the stored
# register and the SLTU's.
    .set noreorder
    .include "psx.inc"
    .include "legs_web.inc"
# A row whose OR's root t2 and spare t5 start as given (by LI), a2 \a2v.
    .macro root_row t2v, t5v, a2v
    li    $t0, 0x12340000
    li    $t1, 0x0000FFFF
    li    $t2, \t2v
    li    $t5, \t5v
    li    $a2, \a2v
    jal   rows
    nop
    .endm

# A row trading 0x000107FF made by LI (\held) with itself made by LUI and
# XORI (\made), its low half not precise.
    .macro made_row held, made
    li    $t0, 0x12340000
    li    $t1, 0x0000FFFF
    li    \held, 0x000107FF
    lui   \made, 0x0001
    xori  \made, \made, 0x07FF
    li    $a2, 0x0404
    jal   rows
    nop
    .endm

    .section .text.start, "ax"
    .globl _start

_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 6007

    lui   $s3, 0x8011            # data on a page of its own
    move  $s4, $zero
    # Two words whose kinds are alike.
    root_row 0x000107FF, 0x00010800, 0x1234
    # One word traded for itself, then one word made two ways (its low
    # half precise by ORI, or not by XORI) traded each pass, both ways
    # round: the roots stand at each leave as at the last one but in kind.
    root_row 0x000107FF, 0x000107FF, 0x0404
    root_row 0x000107FF, 0x000107FF, 0x0404
    made_row $t2, $t5
    made_row $t5, $t2
    move  $ra, $s5
    timer2_irq_stop

# One row: the run, then the registers stored. Each outer pass walks a
# pointer kept in a word and loads through it, so the passes stay tracked.
rows:
    li    $a3, 1
    li    $a1, 0
    sll   $t3, $s4, 12
    addu  $t3, $t3, $s3
    addiu $t3, $t3, 0x1000
    sw    $t3, 0x90C($s3)
    addiu $t4, $t3, 4 * 900
outer:
    lw    $t3, 0x90C($s3)
    li    $v1, 6
    lw    $t8, 8($t3)
    move  $t6, $t2               # the OR's root traded with the spare
    move  $t2, $t5
    move  $t5, $t6
    or    $a3, $a3, $t8
    web_inner inner, xori, 0x41
    sw    $v0, 0($t3)            # the ORed register stored (a word a pass) and summed from
    addu  $t9, $v0, $a1
    sw    $t9, 0x914($s3)
    lw    $t3, 0x90C($s3)
    nop
    addiu $t3, $t3, 4
    bne   $t3, $t4, outer
    sw    $t3, 0x90C($s3)

    web_row_stores
    sw    $t2, 0x81C($t1)
    addiu $s4, $s4, 1
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves the stored register and the
# SLTU's (at 0x80001000 and 0x80001400 on, by interrupt).
    epc_ring_handler handler, $v0, $a3
