// Instruction cache model: 4 KiB direct-mapped, 16-byte lines.
#pragma once
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "runtime/include/cpu_state.h"

extern "C" {
// One tag-valid word per cached instruction word, index (address & 0xFFC) / 4.
// Valid: the instruction's address; tagged but invalid: address | 2; reset: 1.
extern uint32_t g_psx_icache_tv[1024];
extern int g_psx_icache_active;
// Moves on whenever any tag may have changed: a tag check made at one value
// still holds while it stays the same.
extern uint32_t g_psx_icache_gen;
// psx_icache_refill's own part of those moves, and the lines (by index,
// address bits 4-11) where one of its refills replaced a valid word: a
// reader that knows every other move noted since may take them alone.
extern uint32_t g_psx_icache_refills;
extern uint64_t g_psx_icache_lost[4];
// Nonzero where some line may hold a word a fetch hits before one that
// misses (an isolated-cache store's, or tags copied in whole): else a hit
// at a line's word is a hit at each of its later words, as refills leave them.
extern int g_psx_icache_mixed;

void psx_icache_reset(void);
// Tags reset, the PSX_ICACHE switch applied and any shadow recording or replay dropped.
void psx_icache_power_on_reset(void);
int psx_icache_enabled(void);
// Contract entry: a hit is one compare; a miss goes to psx_icache_fetch_miss.
void psx_icache_fetch(CPUState* cpu, uint32_t address);
void psx_icache_fetch_fn(CPUState* cpu, uint32_t address);
void psx_icache_fetch_miss(CPUState* cpu, uint32_t address);
// The tags a missed fetch at address leaves (none in the uncached segment),
// its cycles and credits left to the caller; 1 when it replaced a valid word.
int psx_icache_refill(uint32_t address);
// After refills made with psx_icache_refill_line.
[[gnu::always_inline]] inline void psx_icache_tags_changed(void) {
    if (++g_psx_icache_gen == 0) g_psx_icache_gen = 1;
}
// After the tags were copied in whole: g_psx_icache_mixed as they stand, and the generation moved.
void psx_icache_tags_replaced(void);
// The cycles a fetch at address pays where it misses: every fetch from the
// uncached segment 4, else the line's refill from the address's word on.
inline uint32_t psx_icache_miss_cycles(uint32_t address) {
    return address > 0x9FFFFFFFu ? 4u : 7u - ((address >> 2) & 3u);
}
// A guest store while SR's isolate-cache bit is set.
void psx_icache_isc_store(uint32_t cache_ctrl, uint32_t address, uint32_t value);

// Shadow copies so an interpreter replay starts from the tags a native run saw.
int psx_icache_shadow_record_begin(void);
int psx_icache_shadow_replay_begin(void);
void psx_icache_shadow_replay_end(void);
void psx_icache_shadow_abort(void);
int psx_icache_shadow_state(void);  // 0 idle, 1 recording, 2 replaying

// Machine-state section 16: the 1,024 tag words little-endian.
enum : uint32_t { PSX_ICACHE_STATE_BYTES = 4096 };
int psx_icache_state_write(uint8_t* out, size_t size);
// 1 when applied; 0 (tags unchanged) when size is not 4,096.
int psx_icache_state_read(const uint8_t* in, size_t size);
}

// The tag words a fetch at a cached address a expects from its line's first
// word on: each word's own address.
inline __m128i psx_icache_line_want(uint32_t a) {
    return _mm_add_epi32(_mm_set1_epi32(int(a & 0xFFFFFFF0u)), _mm_setr_epi32(0, 4, 8, 12));
}
// The fetches of the n words from a on (n <= 64) that miss as the tags stand,
// by word (bit k: the word at a + 4k), a refill at one word serving its
// line's later words (the uncached segment's none), and their cycles in
// *cycles; 0 when every word hits.
inline uint64_t psx_icache_span_misses(uint32_t a, uint32_t n, uint32_t* cycles) {
    uint64_t mask = 0;
    uint32_t cost = 0;
    // A cached span over lines of the refill form: one word asked a line.
    if (!g_psx_icache_mixed && a + 4u * (n - 1u) <= 0x9FFFFFFFu) [[likely]] {
        for (uint32_t k = 0; k < n;) {
            const uint32_t w = (a >> 2) & 3u;
            if (g_psx_icache_tv[(a >> 2) & 1023] != a) {
                cost += 7u - w;
                mask |= uint64_t(1) << k;
            }
            k += 4u - w, a += 16u - 4u * w;
        }
        *cycles = cost;
        return mask;
    }
    for (uint32_t k = 0; k < n;) {
        if (g_psx_icache_tv[(a >> 2) & 1023] == a) {
            ++k, a += 4;
            continue;
        }
        cost += psx_icache_miss_cycles(a);
        mask |= uint64_t(1) << k;
        const uint32_t s = a > 0x9FFFFFFFu ? 1u : 4u - ((a >> 2) & 3u);
        k += s, a += 4 * s;
    }
    *cycles = cost;
    return mask;
}
// psx_icache_refill for a cached address, the generation left for the caller
// to move (psx_icache_tags_changed) once its refills are made.
[[gnu::always_inline]] inline int psx_icache_refill_line(uint32_t a) {
    // Words before the fetched one are tagged invalid (address | 2).
    static const int32_t k_before[4][4] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {2, 2, 0, 0}, {2, 2, 2, 0}};
    __m128i* const line = reinterpret_cast<__m128i*>(&g_psx_icache_tv[(a >> 2) & 1020u]);
    const __m128i v = _mm_or_si128(psx_icache_line_want(a),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(k_before[(a >> 2) & 3u])));
    const __m128i old = _mm_loadu_si128(line);
    const __m128i valid = _mm_cmpeq_epi32(_mm_and_si128(old, _mm_set1_epi32(3)), _mm_setzero_si128());
    const __m128i same = _mm_cmpeq_epi32(old, v);
    _mm_storeu_si128(line, v);
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(same, valid))) != 0;
}
