/* A fixture shard keeping the generated-code contract: it computes into a
   register, charges through the callback table and returns by setting pc from
   r31. Definitions pick a variant: another ABI tag, a missing export, a pair
   id, another entry, a wrong HI, no resume points. Work it batches is charged by overlay_flush_cycles.
   Plain C code, built as C++ against the runtime's own ABI header, so the
   exports are extern "C". */
#include "runtime/include/psx_overlay_abi.h"

#ifndef SHARD_ABI
#define SHARD_ABI 34u
#endif
#ifndef SHARD_ENTRY
#define SHARD_ENTRY 80100000
#endif
#ifndef SHARD_MUL
#define SHARD_MUL 3u
#endif

#define SHARD_EXPORT extern "C" __attribute__((visibility("default")))
#define SHARD_CAT(a, b) a##b
#define SHARD_FUNC(entry) SHARD_CAT(func_, entry)

/* Cycles the function charges at once, and those it leaves batched. */
#ifndef SHARD_CHARGE_CYCLES
#define SHARD_CHARGE_CYCLES 11
#endif
#ifndef SHARD_BATCH_CYCLES
#define SHARD_BATCH_CYCLES 7
#endif
enum { SHARD_CHARGE = SHARD_CHARGE_CYCLES, SHARD_BATCH = SHARD_BATCH_CYCLES };

static const PsxOverlayCallbacks* s_cb;
static uint32_t s_batched;

/* Further functions: one more export than a one-entry manifest names, or
   nine more entries 0x10 apart. */
#define SHARD_MORE(entry) \
    SHARD_EXPORT void SHARD_FUNC(entry)(CPUState* ctx) { ctx->gpr[2] = 0x##entry##u; ctx->pc = ctx->gpr[31]; }
#ifdef SHARD_EXTRA
SHARD_MORE(80100100)
#endif
#ifdef SHARD_MULTI
SHARD_MORE(80100010) SHARD_MORE(80100020) SHARD_MORE(80100030) SHARD_MORE(80100040) SHARD_MORE(80100050)
SHARD_MORE(80100060) SHARD_MORE(80100070) SHARD_MORE(80100080) SHARD_MORE(80100090)
#endif

#ifndef SHARD_NO_ABI
SHARD_EXPORT uint32_t overlay_abi(void) { return SHARD_ABI; }
#endif

#ifdef SHARD_PAIR_ID
SHARD_EXPORT uint64_t overlay_pair_id(void) { return SHARD_PAIR_ID; }
#endif

#ifndef SHARD_NO_INIT
SHARD_EXPORT void overlay_init(const PsxOverlayCallbacks* callbacks) { s_cb = callbacks; }
#endif

/* v0 = a0 * SHARD_MUL + 0x1234; a1, when set, is a guest function it calls on the way. */
SHARD_EXPORT void SHARD_FUNC(SHARD_ENTRY)(CPUState* ctx) {
#ifdef SHARD_FETCHES
    /* The four instruction fetches of the overlay it stands for, as generated code makes them. */
    for (uint32_t i = 0; i < 4; ++i) s_cb->icache_fetch(ctx, 0x80100000u + 4 * i);
#endif
    ctx->gpr[2] = ctx->gpr[4] * SHARD_MUL + 0x1234u;
    s_cb->cpu_charge(SHARD_CHARGE);
    s_batched += SHARD_BATCH;
    if (ctx->gpr[5]) s_cb->dispatch_call_probed(ctx, ctx->gpr[5], ctx->gpr[31]);
#ifdef SHARD_WRONG_HI
    ctx->hi = 0xBADu; /* a fault the shadow comparison must see */
#endif
#ifdef SHARD_BAD_ENTRY
    if (ctx->pc) s_cb->native_bad_entry(ctx, 0x80100000u, ctx->pc); /* no resume point inside */
#endif
    ctx->pc = ctx->gpr[31];
}

#ifndef SHARD_NO_FLUSH
SHARD_EXPORT void overlay_flush_cycles(void) {
    uint32_t n = s_batched;
    s_batched = 0;
    if (n) s_cb->cpu_charge(n);
}
#endif
