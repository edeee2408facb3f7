# Timer 2 interrupts landing in a self-loop of register steps alone that
# counts a register down beside two values turned each pass: one ORed with
# a constant and XORed with 1 in the branch's slot, one XORed with another
# register, so each comes back every second pass, as csmith's compilers
# leave `x = (x | K) ^ 1; y ^= z;` beside a count in a loop. Each turn of
# an outer loop enters the loop from other values (their results' kinds
# moving with them, some turning each pass); the handler logs each EPC as
# interp_block_irq's does and, every third entry, gives the XORed register
# a value whose two results are of different kinds, or every fifth, gives
# the ORed one a value the OR leaves of another kind on its first pass
# alone. The registers as the loop left them are stored at 0x80110080 on.
    .set TWICE_OR_MOVED, 1
    .include "twice_loop.inc"
    .word 0x00000000, 0x00001234, 0x00000010, 0x15C34532, 3600
    .word 0x00000001, 0x00010000, 0x00010000, 0x00000100, 2800
    .word 0x12340000, 0x00000000, 0x12340000, 0x00000000, 4400
    .word 0x00000000, 0x0000FFFF, 0x0000FF00, 0x7FFF0000, 3200
    .word 0x8000FFFE, 0x00020000, 0x00000002, 0x00010000, 5200
    .word 0x00000000, 0x00000100, 0x00000101, 0x15C34532, 2400
    .word 0x0000FFFF, 0x55550000, 0x00005555, 0x00000000, 3800
    .word 0x00000002, 0x00000000, 0x00000000, 0x40000000, 4000
rows_end:
