// Post-effect presets in the "pfx 1" text format: the parser that turns one
// into a chain of full-screen passes, the shader loaders, and the built-in
// presets (bloom, FXAA, high-quality FXAA) with their shaders.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int k_pfx_max_passes = 16;
constexpr int k_pfx_max_inputs = 4;
constexpr int k_pfx_max_uniforms = 8;
constexpr int k_pfx_name_chars = 31;
// Messages handed back by a shader loader fit this buffer.
constexpr int k_pfx_loader_msg = 160;
constexpr long k_pfx_max_file_bytes = 1048576;

// Input sources other than an earlier pass (index 0 upward).
enum PfxSource : int32_t {
    PFX_SRC_SOURCE = -1,
    PFX_SRC_MASK = -2,
    PFX_SRC_SOURCE_DOWN = -3,
    PFX_SRC_DEPTH = -4,
    PFX_SRC_HISTORY = -5,
};

struct PfxInput {
    char sampler[k_pfx_name_chars + 1];
    int32_t source;
};

struct PfxUniform {
    char name[k_pfx_name_chars + 1];
    int32_t count;  // 1..4
    float values[4];
};

struct PfxPass {
    char name[k_pfx_name_chars + 1];
    char* shader;  // owned; freed by pfx_chain_free
    float scale;
    int32_t format;  // 0 rgba8, 1 rgba16f
    int32_t nearest;
    int32_t generated_reuse;
    int32_t blend_screen;
    int32_t input_count;
    PfxInput inputs[k_pfx_max_inputs];
    int32_t uniform_count;
    PfxUniform uniforms[k_pfx_max_uniforms];
};

struct PfxChain {
    char name[k_pfx_name_chars + 1];
    int32_t pass_count;
    int32_t uses_mask;
    int32_t uses_depth;
    PfxPass passes[k_pfx_max_passes];
};

// Receives the text after "shader", the preset's directory (may be empty) and
// a message buffer; a newly allocated source, or null with a message.
typedef char* (*PfxShaderLoader)(const char* text, const char* dir, char* msg, size_t size);

extern "C" {
// Zeroes the chain and parses `text` into it (a null loader takes built-in
// shaders only). 1 on success; 0 with an empty chain (sources freed) and the
// message, "line N: ..." or one of the two end checks as they are. The chain
// must not hold sources on entry: free it first.
int pfx_chain_parse(const char* text, const char* name, PfxShaderLoader loader, const char* dir, PfxChain* chain,
                    char* msg, size_t size);
// Zeroes the chain, reads the preset file and parses it with shader paths
// relative to the file's folder.
int pfx_chain_load_file(const char* path, PfxChain* chain, char* msg, size_t size);
// "bloom", "fxaa" or "fxaa_hq" with built-in shaders; else 0 and "unknown preset '%s'".
int pfx_chain_builtin(const char* name, PfxChain* chain, char* msg, size_t size);
// Frees every pass's source; pass_count becomes 0. Null is ignored.
void pfx_chain_free(PfxChain* chain);
// Sets every uniform of that name in every pass to the first min(n, 4) values;
// returns how many changed. n below 1 or no values change nothing.
int pfx_chain_set_uniform(PfxChain* chain, const char* name, int n, const float* values);
// The built-in shader's fragment body, or null.
const char* pfx_builtin_shader(const char* name);
// The built-in preset's text, or null.
const char* pfx_builtin_preset(const char* name);
char* pfx_builtin_only(const char* text, const char* dir, char* msg, size_t size);
char* pfx_file_loader(const char* text, const char* dir, char* msg, size_t size);
// The whole file with a terminating NUL (at most 1 MiB), or null with a message.
char* pfx_read_file(const char* path, char* msg, size_t size);
// "line %d: %s" with the formatted message cut to 199 characters.
void pfx_fail(char* msg, size_t size, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
}
