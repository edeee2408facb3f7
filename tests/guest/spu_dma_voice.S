# Uploads a two-block looping ADPCM sample into SPU RAM at 0x1000 through DMA
# channel 4, sets up voice 0 and keys it on, then returns through ra.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0x1F80
    li    $t1, 0x8000            # SPU on, transfers stopped
    sh    $t1, 0x1DAA($t0)
    li    $t1, 0x0200            # transfer address 0x1000 / 8
    sh    $t1, 0x1DA6($t0)
    li    $t1, 0x8020            # SPU on, DMA write mode
    sh    $t1, 0x1DAA($t0)
    li    $t1, 0x3FFF
    sh    $t1, 0x1D80($t0)       # main volume
    sh    $t1, 0x1D82($t0)

    lw    $t1, 0x10F0($t0)       # DPCR: enable channel 4
    lui   $t2, 0x0008
    or    $t1, $t1, $t2
    sw    $t1, 0x10F0($t0)
    la    $t1, sample
    sw    $t1, 0x10C0($t0)       # MADR
    li    $t1, 0x00020004        # two blocks of four words
    sw    $t1, 0x10C4($t0)       # BCR
    li    $t1, 0x01000201        # start, sync mode 1, from RAM
    sw    $t1, 0x10C8($t0)       # CHCR

    li    $t1, 0x3FFF
    sh    $t1, 0x1C00($t0)       # voice 0 volume left
    sh    $t1, 0x1C02($t0)       # volume right
    li    $t1, 0x1000
    sh    $t1, 0x1C04($t0)       # pitch: one sample per frame
    li    $t1, 0x0200
    sh    $t1, 0x1C06($t0)       # start 0x1000
    li    $t1, 0x00FF
    sh    $t1, 0x1C08($t0)       # ADSR1: fast attack
    li    $t1, 0x1FC0
    sh    $t1, 0x1C0A($t0)       # ADSR2: sustain held
    li    $t1, 1
    sh    $t1, 0x1D88($t0)       # KON voice 0
    jr    $ra
    nop

    .align 4
sample:
    # Block 0: filter 0, shift 4, loop start.
    .byte 0x04, 0x04, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD
    # Block 1: end with repeat.
    .byte 0x04, 0x03, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71
