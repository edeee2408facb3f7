# Timer 2 interrupts landing in a self-loop of register steps alone that
# counts a register down beside two values turned each pass: one ORed with
# a constant and XORed with 1 in the branch's slot, one XORed with another
# register, so each comes back every second pass. An outer loop enters it
# again and again with the turned registers as a run before found them but
# the register they are XORed with, or the OR's constant, changed, so the
# same two values give results of other kinds, and back; the handler logs
# each EPC as interp_block_irq's does and, every third entry, gives the
# XORed register a value whose two results are of different kinds. The
# registers as the loop left them are stored at 0x80110080 on.
    .set TWICE_OR_MOVED, 0
    .include "twice_loop.inc"
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00001234, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x12340000, 0x15C34532, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x00000000, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x7FFF0000, 1201
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x00000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x55550000, 0x00000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x00000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x40000000, 1201
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x00000000, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x40000000, 1201
    .word 0x00000002, 0x00000000, 0x00010000, 0x40000000, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x40000000, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x00000001, 1201
    .word 0x00000002, 0x00000000, 0x00000000, 0x40000000, 1201
rows_end:
