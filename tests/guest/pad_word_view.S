# Shows pad 1's button word on screen and plays a steady tone.
# Every VBlank it polls port 1 through the SIO0 registers (0x01 0x42 0 0 0) and
# draws the 16 bits of the word (active-low, bit 0 first) as 16x16 cells in a
# row at y = 112..127, cell i at x = 16 + 18 * i: white (VRAM 0x7FFF) for a 1,
# red (VRAM 0x001F) for a 0. The word is also kept at 0x80100000 and the frame
# count at 0x80100004. SPU voice 0 loops a two-block sample at 44.1 kHz.
    .set noreorder
    .set noat
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start


_start:
    lui   $s0, 0x1F80              # I/O base
    lui   $s1, 0x8010              # pad word and frame count
    sw    $zero, 0($s1)
    sw    $zero, 4($s1)
    # No interrupt reaches the CPU: the loop polls VBlank in I_STAT itself,
    # so no kernel handler can take the flag first.
    sw    $zero, 0x1074($s0)

    gp1_display_320x240
    gp0   0xE1000400               # drawing to the display area allowed
    gp0   0xE3000000               # draw area (0,0)..
    gp0   0xE403BD3F               # ..(319,239)
    gp0   0xE5000000               # offset (0,0)
    gp0   0x02402010               # fill: dark background
    gp0   0x00000000
    gp0   0x00F00140

    jal   tone_start
    nop

frame:
    wait_vblank
    lw    $t3, 4($s1)              # frame += 1
    nop
    addiu $t3, $t3, 1
    sw    $t3, 4($s1)

    jal   pad_read                 # $v0 = the button word
    nop
    sw    $v0, 0($s1)

    move  $s2, $v0                 # bits still to draw
    li    $s3, 16                  # x of the cell
    li    $s4, 16                  # cells left
cell:
    andi  $t4, $s2, 1
    li    $t0, 0x600000FF          # red rectangle
    beqz  $t4, 1f
    nop
    li    $t0, 0x60FFFFFF          # white rectangle
1:  jal   gp0_write
    nop
    li    $t0, 0x00700000          # y = 112
    or    $t0, $t0, $s3
    jal   gp0_write
    nop
    li    $t0, 0x00100010          # 16 x 16
    jal   gp0_write
    nop
    srl   $s2, $s2, 1
    addiu $s3, $s3, 18
    addiu $s4, $s4, -1
    bnez  $s4, cell
    nop
    b     frame
    nop

# Polls port 1; $v0 = buttons (byte 3 low, byte 4 high), 0xFFFF without a pad.
pad_read:
    move  $t7, $ra
    li    $t1, 0x1003              # TX enable, select, ACK interrupt enable
    sh    $t1, 0x104A($s0)
    la    $t5, pad_poll
    li    $t6, 5
    li    $v0, 0
    li    $v1, 0                   # byte index
2:  lbu   $t1, 0($t5)
    nop
    sb    $t1, 0x1040($s0)
    li    $t4, 4000                # a missing pad must not hang the frame
3:  lhu   $t2, 0x1044($s0)         # wait until the reply byte arrived
    addiu $t4, $t4, -1
    andi  $t2, $t2, 2
    bnez  $t2, 4f
    nop
    bnez  $t4, 3b
    nop
    li    $t2, 0xFF
    b     5f
    nop
4:  lbu   $t2, 0x1040($s0)
    nop
5:  li    $t3, 3
    bne   $v1, $t3, 6f
    nop
    or    $v0, $v0, $t2            # byte 3: low half
6:  li    $t3, 4
    bne   $v1, $t3, 7f
    nop
    sll   $t2, $t2, 8              # byte 4: high half
    or    $v0, $v0, $t2
7:  lhu   $t3, 0x104A($s0)         # acknowledge
    nop
    ori   $t3, $t3, 0x10
    sh    $t3, 0x104A($s0)
    xori  $t3, $t3, 0x10
    sh    $t3, 0x104A($s0)
    addiu $t5, $t5, 1
    addiu $v1, $v1, 1
    addiu $t6, $t6, -1
    bnez  $t6, 2b
    nop
    sh    $zero, 0x104A($s0)       # deselect
    jr    $t7
    nop

# Uploads the looping sample to SPU RAM 0x1000 by DMA channel 4 and keys on
# voice 0 at full volume.
tone_start:
    li    $t1, 0x8000              # SPU on, transfers stopped
    sh    $t1, 0x1DAA($s0)
    li    $t1, 0x0200              # transfer address 0x1000 / 8
    sh    $t1, 0x1DA6($s0)
    li    $t1, 0x8020              # SPU on, DMA write mode
    sh    $t1, 0x1DAA($s0)
    lw    $t1, 0x10F0($s0)         # DPCR: enable channel 4
    lui   $t2, 0x0008
    or    $t1, $t1, $t2
    sw    $t1, 0x10F0($s0)
    la    $t1, sample
    sw    $t1, 0x10C0($s0)         # MADR
    li    $t1, 0x00020004          # two blocks of four words
    sw    $t1, 0x10C4($s0)         # BCR
    li    $t1, 0x01000201          # start, sync mode 1, from RAM
    sw    $t1, 0x10C8($s0)         # CHCR
8:  lw    $t2, 0x10C8($s0)         # until the transfer is done
    lui   $t3, 0x0100
    and   $t2, $t2, $t3
    bnez  $t2, 8b
    nop
    li    $t1, 0xC000              # SPU on, unmuted
    sh    $t1, 0x1DAA($s0)
    li    $t1, 0x3FFF
    sh    $t1, 0x1D80($s0)         # main volume
    sh    $t1, 0x1D82($s0)
    sh    $t1, 0x1C00($s0)         # voice 0 volume left
    sh    $t1, 0x1C02($s0)         # volume right
    li    $t1, 0x1000
    sh    $t1, 0x1C04($s0)         # pitch: one sample per output sample
    li    $t1, 0x0200
    sh    $t1, 0x1C06($s0)         # start 0x1000
    li    $t1, 0x00FF
    sh    $t1, 0x1C08($s0)         # ADSR1: fast attack
    li    $t1, 0x1FC0
    sh    $t1, 0x1C0A($s0)         # ADSR2: sustain held
    li    $t1, 1
    sh    $t1, 0x1D88($s0)         # KON voice 0
    jr    $ra
    nop

    gp0_write_routine

    .data
pad_poll:
    .byte 0x01, 0x42, 0x00, 0x00, 0x00
    .align 4
sample:
    # Block 0: filter 0, shift 4, loop start.
    .byte 0x04, 0x04, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD
    # Block 1: end with repeat.
    .byte 0x04, 0x03, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71
