/* A fixture shard keeping the generated-code contract: it computes into a
   register, charges through the callback table and returns by setting pc from
   r31. Definitions pick a variant: another ABI tag, a missing export, a pair
   id, another entry. Work it batches is charged by overlay_flush_cycles.
   Plain C code, built as C++ against the runtime's own ABI header, so the
   exports are extern "C". */
#include "runtime/include/psx_overlay_abi.h"

#ifndef SHARD_ABI
#define SHARD_ABI 34u
#endif
#ifndef SHARD_ENTRY
#define SHARD_ENTRY 80100000
#endif

#define SHARD_EXPORT extern "C" __attribute__((visibility("default")))
#define SHARD_CAT(a, b) a##b
#define SHARD_FUNC(entry) SHARD_CAT(func_, entry)

/* Cycles the function charges at once, and those it leaves batched. */
enum { SHARD_CHARGE = 11, SHARD_BATCH = 7 };

static const PsxOverlayCallbacks* s_cb;
static uint32_t s_batched;

#ifndef SHARD_NO_ABI
SHARD_EXPORT uint32_t overlay_abi(void) { return SHARD_ABI; }
#endif

#ifdef SHARD_PAIR_ID
SHARD_EXPORT uint64_t overlay_pair_id(void) { return SHARD_PAIR_ID; }
#endif

SHARD_EXPORT void overlay_init(const PsxOverlayCallbacks* callbacks) { s_cb = callbacks; }

/* v0 = a0 * 3 + 0x1234; a1, when set, is a guest function it calls on the way. */
SHARD_EXPORT void SHARD_FUNC(SHARD_ENTRY)(CPUState* ctx) {
    ctx->gpr[2] = ctx->gpr[4] * 3u + 0x1234u;
    s_cb->cpu_charge(SHARD_CHARGE);
    s_batched += SHARD_BATCH;
    if (ctx->gpr[5]) s_cb->dispatch_call_probed(ctx, ctx->gpr[5], ctx->gpr[31]);
    ctx->pc = ctx->gpr[31];
}

#ifndef SHARD_NO_FLUSH
SHARD_EXPORT void overlay_flush_cycles(void) {
    uint32_t n = s_batched;
    s_batched = 0;
    if (n) s_cb->cpu_charge(n);
}
#endif
