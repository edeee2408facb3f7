// The guest CPU record shared by the runtime, generated code and native overlay
// shards compiled separately against this same declaration. Layout is ABI.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint32_t (*PsxReadFn)(uint32_t address);
typedef void (*PsxWriteFn)(uint32_t address, uint32_t value);

struct CPUState {
    uint32_t gpr[32];
    uint32_t pc;  // entry: resume point (0 = own entry); return: next guest address (0 = none)
    uint32_t hi;
    uint32_t lo;
    uint32_t cop0[32];
    uint32_t gte[64];  // 32 data registers, then 32 control registers, raw words
    PsxReadFn read_word;
    PsxWriteFn write_word;
    PsxReadFn read_half;
    PsxWriteFn write_half;
    PsxReadFn read_byte;
    PsxWriteFn write_byte;
    uint64_t muldiv_ready_cycle;
    uint64_t gte_ready_cycle;
    uint8_t load_credit[33];  // index 32 is the "no register" slot
    uint8_t credit_slot;
    uint8_t retired_slot;
    uint8_t delay_reg;  // 32 = no load in its delay slot
    uint32_t delay_credit;
};

}  // extern "C"

static_assert(offsetof(CPUState, gpr) == 0);
static_assert(offsetof(CPUState, pc) == 128);
static_assert(offsetof(CPUState, hi) == 132);
static_assert(offsetof(CPUState, lo) == 136);
static_assert(offsetof(CPUState, cop0) == 140);
static_assert(offsetof(CPUState, gte) == 268);
static_assert(offsetof(CPUState, read_word) == 528);
static_assert(offsetof(CPUState, write_word) == 536);
static_assert(offsetof(CPUState, read_half) == 544);
static_assert(offsetof(CPUState, write_half) == 552);
static_assert(offsetof(CPUState, read_byte) == 560);
static_assert(offsetof(CPUState, write_byte) == 568);
static_assert(offsetof(CPUState, muldiv_ready_cycle) == 576);
static_assert(offsetof(CPUState, gte_ready_cycle) == 584);
static_assert(offsetof(CPUState, load_credit) == 592);
static_assert(offsetof(CPUState, credit_slot) == 625);
static_assert(offsetof(CPUState, retired_slot) == 626);
static_assert(offsetof(CPUState, delay_reg) == 627);
static_assert(offsetof(CPUState, delay_credit) == 628);
static_assert(sizeof(CPUState) == 632);

// COP0 register numbers the runtime uses.
enum : unsigned { PSX_COP0_BADVADDR = 8, PSX_COP0_SR = 12, PSX_COP0_CAUSE = 13, PSX_COP0_EPC = 14 };
