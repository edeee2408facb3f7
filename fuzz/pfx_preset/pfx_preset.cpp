// Post-effect presets from hostile bytes: the parser with a loader that
// answers from memory, then the same text read from a file whose shader lines
// name files beside it. A refusal leaves an empty chain and a message; an
// accepted chain holds 1 to 16 passes, each with its source, within its
// counts, and its uniforms take new values.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "render/effects/post/pfx_chain.h"

namespace {

constexpr const char* k_target = "pfx_preset";

// Built-in names as the file loader takes them; any other text whose first
// character is a letter is a shader source of its own, the rest do not load.
char* memory_loader(const char* text, const char*, char* msg, size_t size) {
    if (std::strncmp(text, "builtin:", 8) == 0) return pfx_file_loader(text, "", msg, size);
    if ((text[0] | 0x20) < 'a' || (text[0] | 0x20) > 'z') {
        if (msg && size) std::snprintf(msg, size, "cannot open '%s'", text);
        return nullptr;
    }
    const size_t n = std::strlen(text);
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (out) std::memcpy(out, text, n + 1);
    return out;
}

void check_chain(int ok, const PfxChain& chain, const char* msg) {
    if (!ok) {
        KELVANE_FUZZ_CHECK(k_target, chain.pass_count == 0 && msg[0] != '\0');
        return;
    }
    KELVANE_FUZZ_CHECK(k_target, chain.pass_count >= 1 && chain.pass_count <= k_pfx_max_passes);
    for (int i = 0; i < chain.pass_count; ++i) {
        const PfxPass& p = chain.passes[i];
        KELVANE_FUZZ_CHECK(k_target, p.shader != nullptr);
        KELVANE_FUZZ_CHECK(k_target, p.scale > 0.0f && p.scale <= 4.0f);
        KELVANE_FUZZ_CHECK(k_target, p.input_count >= 0 && p.input_count <= k_pfx_max_inputs);
        KELVANE_FUZZ_CHECK(k_target, p.uniform_count >= 0 && p.uniform_count <= k_pfx_max_uniforms);
        KELVANE_FUZZ_CHECK(k_target, std::memchr(p.name, 0, sizeof p.name) != nullptr);
    }
}

}  // namespace

extern "C" int fuzz_pfx_preset(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PfxChain chain;
    char msg[256] = {};
    int ok = pfx_chain_parse(text.c_str(), "fuzz", memory_loader, "", &chain, msg, sizeof msg);
    check_chain(ok, chain, msg);
    if (ok && chain.passes[0].uniform_count > 0) {
        const float values[4] = {1, 2, 3, 4};
        KELVANE_FUZZ_CHECK(k_target, pfx_chain_set_uniform(&chain, chain.passes[0].uniforms[0].name, 4, values) >= 1);
    }
    pfx_chain_free(&chain);
    KELVANE_FUZZ_CHECK(k_target, chain.pass_count == 0);

    // Read from a file, shader paths relative to its folder.
    const std::string path = Kelvane::fuzz_input_file("preset.pfx", data, size);
    if (path.empty()) return 0;
    Kelvane::fuzz_input_file("a.glsl", reinterpret_cast<const uint8_t*>("void main() {}\n"), 15);
    msg[0] = '\0';
    ok = pfx_chain_load_file(path.c_str(), &chain, msg, sizeof msg);
    check_chain(ok, chain, msg);
    pfx_chain_free(&chain);
    return 0;
}
