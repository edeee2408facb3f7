// The libFuzzer entry of one target; KELVANE_FUZZ_BODY names its body.
#include "frontend/frontend_debug_host.h"
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "render/gl/gl_renderer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gl_renderer_register_backend();
    frontend_debug_host_register();
    Kelvane::fuzz_set_own_process(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return KELVANE_FUZZ_BODY(data, size); }
