// Per-part CRC-32 fingerprints of the machine, taken at frame boundaries. They
// read live state and never change it.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
struct CoreDigestParts {
    uint32_t cpu, clk, tim, ram, dirty, mod, core;
};
struct SioDigestParts {
    uint32_t sioR, sioP, sioM, sioT, sioX;
};
// The seven core words, av, aux, cd, spad, dma, then the five SIO words.
struct StateDigestSet {
    uint32_t cpu, clk, tim, ram, dirty, mod, core;
    uint32_t av, aux, cd, spad, dma;
    uint32_t sioR, sioP, sioM, sioT, sioX;
};
enum : int { STATE_DIGEST_PARTS = 17 };
// Part names in StateDigestSet order.
const char* state_digest_part_name(int index);
uint32_t state_digest_part(const StateDigestSet* set, int index);

void netplay_core_digest_parts(const CPUState* cpu, CoreDigestParts* out);
uint32_t netplay_core_digest(const CPUState* cpu);
uint32_t netplay_master_digest(const CPUState* cpu);
uint32_t netplay_av_digest(void);
uint32_t netplay_cdrom_digest(void);
uint32_t netplay_spu_regs_digest(void);
uint32_t netplay_spu_digest(void);
uint32_t netplay_mdec_digest(void);
uint32_t netplay_aux_digest(void);
uint32_t netplay_spad_digest(void);
uint32_t netplay_dma_digest(void);
uint32_t netplay_sio_digest(void);
void netplay_sio_digest_parts(SioDigestParts* out);
uint32_t netplay_baseline_ext_digest(void);
// The whole set; the CPU record is read as given (pass a copy with pc 0 to
// leave the program counter out).
void state_digest_set(const CPUState* cpu, StateDigestSet* out);
}
