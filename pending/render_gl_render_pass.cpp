// Render-pass services until render passes are built: no pass ever runs, so
// nothing is refused.
#include "runtime/gpu/core/render_pass.h"
#include "render/gl/gl_state.h"

extern "C" int render_pass_mmio_read_allowed(uint32_t, uint32_t) { return 1; }

static int s_journal_failed;
extern "C" void render_pass_note_journal_failed(void) { s_journal_failed = 1; }
extern "C" int render_pass_journal_failed(void) { return s_journal_failed; }
extern "C" void render_pass_clear_journal_failed(void) { s_journal_failed = 0; }

// No render transaction exists to journal the store: it is refused, and no
// pass can be active to issue one.
extern "C" int32_t render_pass_store_to(const RenderPassStoreContext*, uint32_t, uint32_t, uint32_t) { return -1; }
int g_pass_active = 0;
extern "C" int pass_refuse_write(const char*, int, int, int, int) { return 0; }
