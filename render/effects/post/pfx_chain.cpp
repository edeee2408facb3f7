// The "pfx 1" preset parser and the shader loaders.
#include "render/effects/post/pfx_chain.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/host/file_open.h"

namespace {

// Turns preset text into a chain of passes, working one line at a time. pfx_chain_parse checks the
// header, hands each later directive to parse_directive, which edits the newest pass, and then
// runs checks that need the complete pass list. The shader directive gets its source through a
// loader callback, and the pass owns the buffer that comes back. File and built-in presets both go
// through this parser and differ in where the text comes from and which loader is passed. Failures
// return 0 or null with a message, and pfx_chain_free releases the sources.
constexpr int k_keyword_chars = 15;
constexpr int k_shader_chars = 511;
constexpr int k_fail_chars = 199;
constexpr size_t k_path_chars = 1024;

// The format attribute counts arguments from 1: fmt is the third and the values start at the
// fourth, so the compiler can check them.
void put(char* msg, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void put(char* msg, size_t size, const char* fmt, ...) {
    // A caller that wants no message may pass null or a zero size. Longer messages are cut to fit,
    // terminator included.
    if (!msg || !size) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, size, fmt, ap);
    va_end(ap);
}

// Gives the caller a malloc'd copy, because a pass later hands its shader to std::free and a
// built-in source is not heap memory.
char* copy_text(const char* s, char* msg, size_t size) {
    const size_t n = std::strlen(s);
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (!out) {
        put(msg, size, "out of memory");
        return nullptr;
    }
    std::memcpy(out, s, n + 1);
    return out;
}

// Names keep their first 31 characters.
void copy_name(char (&dst)[k_pfx_name_chars + 1], const char* src) {
    size_t n = std::strlen(src);
    // Both pass names and the input sources that refer to them are cut at the same 31 characters,
    // so an overlong name still matches itself.
    if (n > size_t(k_pfx_name_chars)) n = size_t(k_pfx_name_chars);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// '#' ends a token even without a space before it, so "0.5#half" reads as "0.5". '\r' is here so
// that files with CRLF line ends parse the same.
bool token_end(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#'; }

// Reads the next token of the line at *p into out (at most `keep` characters
// kept, the rest skipped); *p stays on the line.
void next_token(const char** p, char* out, int keep) {
    const char* s = *p;
    while (*s == ' ' || *s == '\t') ++s;
    int n = 0;
    // Newline, '\r' and '#' are not skipped as blanks above, so once one is reached further calls
    // return an empty token. That is how callers see a missing argument, and why a read never runs
    // into the next line.
    while (!token_end(*s)) {
        if (n < keep) out[n++] = *s;
        ++s;
    }
    out[n] = '\0';
    *p = s;
}

// The longest leading floating-point number of s (0 when none); `whole` says
// whether it reached the end of s.
float read_float(const char* s, bool* whole) {
    char* end = nullptr;
    const float v = std::strtof(s, &end);
    // The end != s test matters for an empty string, where *end is already the terminator but no
    // number was read. "1.5x" gives 1.5 with whole false.
    if (whole) *whole = end != s && *end == '\0';
    return end == s ? 0.0f : v;
}

// Directives whose argument is a short fixed word. A word cut to 15 characters cannot turn into a
// match by accident, since the longest accepted ones, such as "nearest", have 7.
bool keyword_directive(const char* d) {
    return !std::strcmp(d, "format") || !std::strcmp(d, "filter") || !std::strcmp(d, "blend") ||
           !std::strcmp(d, "generated") || !std::strcmp(d, "pfx");
}

// Zeroing selects rgba8, linear filtering, replace blending and a normal run on generated frames.
// It also leaves shader null, which the missing-shader check and pfx_chain_free depend on.
void set_defaults(PfxPass* p, const char* name) {
    std::memset(p, 0, sizeof *p);
    copy_name(p->name, name);
    p->scale = 1.0f;
}

// One source name of an "input" line; returns 0 with the message on failure.
int match_source(PfxChain* c, int cur, const char* src, int32_t* out, char* err, size_t esize) {
    // The fixed words are tested before pass names, so a pass named "mask" cannot be reached by
    // that name, though "previous" still finds it.
    if (!std::strcmp(src, "source")) {
        *out = PFX_SRC_SOURCE;
    } else if (!std::strcmp(src, "source_down")) {
        *out = PFX_SRC_SOURCE_DOWN;
    } else if (!std::strcmp(src, "mask")) {
        *out = PFX_SRC_MASK;
        // Recorded on the chain, not the pass, so one look tells whether any input reads the mask;
        // depth works the same way.
        c->uses_mask = 1;
    } else if (!std::strcmp(src, "depth")) {
        *out = PFX_SRC_DEPTH;
        c->uses_depth = 1;
    } else if (!std::strcmp(src, "history")) {
        *out = PFX_SRC_HISTORY;
    } else if (!std::strcmp(src, "previous")) {
        // Pass 0 would otherwise store index -1, which is the value of PFX_SRC_SOURCE.
        if (cur == 0) {
            put(err, esize, "the first pass has no previous");
            return 0;
        }
        *out = cur - 1;
    } else {
        // The search starts below the current pass, so a pass can read neither itself nor a later
        // one. Names are unique, so at most one matches.
        for (int i = cur - 1; i >= 0; --i) {
            if (!std::strcmp(c->passes[i].name, src)) {
                *out = i;
                return 1;
            }
        }
        put(err, esize, "unknown input '%s' (source, mask, depth, history, previous or an earlier pass)", src);
        return 0;
    }
    return 1;
}

// One directive line after the "pfx 1" header. 0 with the message on failure.
int parse_directive(PfxChain* c, const char* dir_name, const char** p, PfxShaderLoader loader, const char* dir,
                    char* err, size_t esize) {
    // Sets how much of the first argument is kept: 511 characters for a shader path, 15 for a
    // keyword, 31 for a name or number. The buffer a is sized for the largest of these.
    const int arg_keep = !std::strcmp(dir_name, "shader") ? k_shader_chars
                         : keyword_directive(dir_name) ? k_keyword_chars
                                                       : k_pfx_name_chars;
    char a[k_shader_chars + 1];
    char b[k_pfx_name_chars + 1];
    if (!std::strcmp(dir_name, "pass")) {
        next_token(p, a, arg_keep);
        if (c->pass_count >= k_pfx_max_passes) {
            put(err, esize, "more than %d passes", k_pfx_max_passes);
            return 0;
        }
        if (!a[0]) {
            put(err, esize, "pass needs a name");
            return 0;
        }
        // Compares names after the cut to 31 characters, so two that differ only beyond that count
        // as duplicates.
        for (int i = 0; i < c->pass_count; ++i) {
            if (!std::strcmp(c->passes[i].name, a)) {
                put(err, esize, "duplicate pass '%s'", a);
                return 0;
            }
        }
        set_defaults(&c->passes[c->pass_count++], a);
        return 1;
    }
    // Past this point cur is at least 0, so every branch below can write to the newest pass.
    if (c->pass_count == 0) {
        put(err, esize, "'%s' outside a pass", dir_name);
        return 0;
    }
    const int cur = c->pass_count - 1;
    PfxPass* pass = &c->passes[cur];
    next_token(p, a, arg_keep);
    if (!std::strcmp(dir_name, "shader")) {
        if (!a[0]) {
            put(err, esize, "shader needs an argument");
            return 0;
        }
        char lmsg[k_pfx_loader_msg] = {};
        // The loader returns a heap buffer that the pass takes over. Its message goes through "%s"
        // so that a percent sign in a path is not read as a format.
        char* src = loader(a, dir ? dir : "", lmsg, sizeof lmsg);
        if (!src) {
            put(err, esize, "%s", lmsg);
            return 0;
        }
        // A second shader line replaces the first. The old source is freed after the new one has
        // loaded; on failure it stays in the pass for fail_chain to release.
        std::free(pass->shader);
        pass->shader = src;
    } else if (!std::strcmp(dir_name, "input")) {
        next_token(p, b, k_pfx_name_chars);
        if (!a[0] || !b[0]) {
            put(err, esize, "input <sampler> <source>");
            return 0;
        }
        if (pass->input_count >= k_pfx_max_inputs) {
            put(err, esize, "more than %d inputs", k_pfx_max_inputs);
            return 0;
        }
        int32_t src = 0;
        // The source is resolved before input_count goes up, so a failed line takes no slot.
        if (!match_source(c, cur, b, &src, err, esize)) return 0;
        PfxInput& in = pass->inputs[pass->input_count++];
        copy_name(in.sampler, a);
        in.source = src;
    } else if (!std::strcmp(dir_name, "scale")) {
        const float v = read_float(a, nullptr);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // Trailing characters are tolerated here: "0.5x" gives 0.5.
        if (!a[0] || !(v > 0.0f && v <= 4.0f)) {
            put(err, esize, "scale must be in (0, 4]");
            return 0;
        }
        pass->scale = v;
    } else if (!std::strcmp(dir_name, "format")) {
        if (!std::strcmp(a, "rgba8")) {
            pass->format = 0;
        } else if (!std::strcmp(a, "rgba16f")) {
            pass->format = 1;
        } else {
            put(err, esize, "format must be rgba8 or rgba16f");
            return 0;
        }
    } else if (!std::strcmp(dir_name, "filter")) {
        if (!std::strcmp(a, "linear")) {
            pass->nearest = 0;
        } else if (!std::strcmp(a, "nearest")) {
            pass->nearest = 1;
        } else {
            put(err, esize, "filter must be linear or nearest");
            return 0;
        }
    } else if (!std::strcmp(dir_name, "blend")) {
        if (!std::strcmp(a, "replace")) {
            pass->blend_screen = 0;
        } else if (!std::strcmp(a, "screen")) {
            pass->blend_screen = 1;
        } else {
            put(err, esize, "blend must be replace or screen");
            return 0;
        }
    } else if (!std::strcmp(dir_name, "generated")) {
        if (!std::strcmp(a, "reuse")) {
            pass->generated_reuse = 1;
        } else if (!std::strcmp(a, "run")) {
            pass->generated_reuse = 0;
        } else {
            put(err, esize, "generated must be reuse or run");
            return 0;
        }
    } else if (!std::strcmp(dir_name, "uniform")) {
        if (pass->uniform_count >= k_pfx_max_uniforms) {
            put(err, esize, "more than %d uniforms", k_pfx_max_uniforms);
            return 0;
        }
        if (!a[0]) {
            put(err, esize, "uniform needs a name");
            return 0;
        }
        // Built in a local and added once all its values have been read, so a bad number leaves
        // the pass's list unchanged.
        PfxUniform u{};
        copy_name(u.name, a);
        // Takes up to four values and stops at the first empty token: "u_dir 1 0" stores count 2.
        // A fifth value on the line is not read.
        for (int i = 0; i < 4; ++i) {
            next_token(p, b, k_pfx_name_chars);
            if (!b[0]) break;
            bool whole = false;
            const float v = read_float(b, &whole);
            // Stricter than scale: the whole token must be a number, so "1.0x" is an error.
            if (!whole) {
                put(err, esize, "bad number '%s'", b);
                return 0;
            }
            u.values[u.count++] = v;
        }
        if (u.count == 0) {
            put(err, esize, "uniform '%s' needs 1..4 values", a);
            return 0;
        }
        pass->uniforms[pass->uniform_count++] = u;
    } else {
        // A repeated "pfx 1" line inside a pass also ends here, because the header is accepted
        // once, in pfx_chain_parse.
        put(err, esize, "unknown directive '%s'", dir_name);
        return 0;
    }
    return 1;
}

// Releases what was parsed so far and yields 0, so that error paths can return it directly.
int fail_chain(PfxChain* c) {
    pfx_chain_free(c);
    return 0;
}

}  // namespace

extern "C" {

void pfx_fail(char* msg, size_t size, int line, const char* fmt, ...) {
    if (!msg || !size) return;
    // The text is formatted into its own buffer first, so the 199 character limit applies before
    // the line prefix is added.
    char text[k_fail_chars + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::snprintf(msg, size, "line %d: %s", line, text);
}

int pfx_chain_parse(const char* text, const char* name, PfxShaderLoader loader, const char* dir, PfxChain* chain,
                    char* msg, size_t size) {
    if (!chain) return 0;
    // Clears without freeing, so sources still held by the chain would leak. The null pointers it
    // leaves let fail_chain run at any later point.
    std::memset(chain, 0, sizeof *chain);
    copy_name(chain->name, name ? name : "");
    if (!loader) loader = pfx_builtin_only;
    if (!text) text = "";
    char err[k_fail_chars + 1] = {};
    bool header = false;
    int line = 0;
    const char* p = text;
    while (*p) {
        ++line;
        // Tokens are read through the copy q, while p stays at the line start for the newline
        // search below.
        const char* q = p;
        char directive[k_pfx_name_chars + 1];
        next_token(&q, directive, k_pfx_name_chars);
        // Blank and comment lines give an empty directive. They are allowed even before the
        // header, and they still count as lines.
        if (directive[0]) {
            if (!header) {
                char version[k_keyword_chars + 1];
                next_token(&q, version, k_keyword_chars);
                if (std::strcmp(directive, "pfx") != 0 || std::strcmp(version, "1") != 0) {
                    pfx_fail(msg, size, line, "expected 'pfx 1' first");
                    return fail_chain(chain);
                }
                header = true;
            } else if (!parse_directive(chain, directive, &q, loader, dir, err, sizeof err)) {
                pfx_fail(msg, size, line, "%s", err);
                return fail_chain(chain);
            }
        }
        const char* nl = std::strchr(p, '\n');
        if (!nl) break;
        p = nl + 1;
    }
    if (!header) {
        pfx_fail(msg, size, line, "empty preset");
        return fail_chain(chain);
    }
    if (chain->pass_count == 0) {
        pfx_fail(msg, size, line, "no passes");
        return fail_chain(chain);
    }
    // These two checks wait for the end because shader may come anywhere inside its pass, and the
    // last pass is not known until the text runs out. They name the pass instead of a line.
    for (int i = 0; i < chain->pass_count; ++i) {
        if (!chain->passes[i].shader) {
            put(msg, size, "pass '%s' has no shader", chain->passes[i].name);
            return fail_chain(chain);
        }
    }
    for (int i = 0; i + 1 < chain->pass_count; ++i) {
        if (chain->passes[i].blend_screen) {
            put(msg, size, "pass '%s': only the last pass may blend", chain->passes[i].name);
            return fail_chain(chain);
        }
    }
    PfxPass& last = chain->passes[chain->pass_count - 1];
    // Overrides what the preset said: the last pass runs at full scale and is not reused on
    // generated frames.
    last.scale = 1.0f;
    last.generated_reuse = 0;
    return 1;
}

void pfx_chain_free(PfxChain* chain) {
    if (!chain) return;
    // Walks all slots, not just pass_count of them. Unused ones hold null from the initial
    // clearing, which std::free ignores, and nulling each pointer makes a second call harmless. A
    // chain that was never cleared must not be passed in.
    for (PfxPass& p : chain->passes) {
        std::free(p.shader);
        p.shader = nullptr;
    }
    chain->pass_count = 0;
}

int pfx_chain_set_uniform(PfxChain* chain, const char* name, int n, const float* values) {
    // A count outside 1..4 would leave the pass without a uniform type.
    if (!chain || !name || n < 1 || !values) return 0;
    // values must hold at least this many floats: n = 6 reads four, n = 2 reads two.
    const int count = n < 4 ? n : 4;
    int changed = 0;
    for (int i = 0; i < chain->pass_count; ++i) {
        PfxPass& p = chain->passes[i];
        for (int j = 0; j < p.uniform_count; ++j) {
            if (std::strcmp(p.uniforms[j].name, name) != 0) continue;
            // The new count replaces the declared one, so a uniform can change its number of
            // components here. Values beyond the new count keep their old contents.
            p.uniforms[j].count = count;
            std::memcpy(p.uniforms[j].values, values, sizeof(float) * size_t(count));
            ++changed;
        }
    }
    return changed;
}

char* pfx_builtin_only(const char* text, const char* /*dir*/, char* msg, size_t size) {
    static const char k_prefix[] = "builtin:";
    // The array size includes the terminator, hence the minus one: 8 characters are compared, and
    // "builtin:blur" leaves the name "blur".
    if (!text || std::strncmp(text, k_prefix, sizeof k_prefix - 1) != 0) {
        put(msg, size, "built-in presets take built-in shaders only: '%s'", text ? text : "");
        return nullptr;
    }
    const char* name = text + sizeof k_prefix - 1;
    const char* src = pfx_builtin_shader(name);
    if (!src) {
        put(msg, size, "unknown built-in shader '%s'", name);
        return nullptr;
    }
    return copy_text(src, msg, size);
}

char* pfx_file_loader(const char* text, const char* dir, char* msg, size_t size) {
    if (!text) text = "";
    // The prefix is tested first so that a preset file can mix built-in shaders with its own.
    if (!std::strncmp(text, "builtin:", 8)) return pfx_builtin_only(text, dir, msg, size);
    // Paths starting with '/' are used as given, as are all paths when no folder is known. Others
    // are joined to the preset's folder.
    if (text[0] == '/' || !dir || !dir[0]) return pfx_read_file(text, msg, size);
    char path[k_path_chars];
    // snprintf returns the length the full path needs without its terminator, so 1023 characters
    // fit and 1024 are refused below.
    const int n = std::snprintf(path, sizeof path, "%s/%s", dir, text);
    // A cut path would name some other file.
    if (n < 0 || size_t(n) >= sizeof path) {
        put(msg, size, "cannot open '%s'", path);
        return nullptr;
    }
    return pfx_read_file(path, msg, size);
}

char* pfx_read_file(const char* path, char* msg, size_t size) {
    if (!path) path = "";
    // A FIFO or device named as a preset or shader must not stall the thread
    // that loads it, and a folder has no size to read.
    std::FILE* f = psx::open_input_file(path);
    if (!f) {
        put(msg, size, "cannot open '%s'", path);
        return nullptr;
    }
    // Starting at -1 lets a failed seek and a failed ftell share the error branch below.
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    if (n < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        put(msg, size, "cannot open '%s'", path);
        return nullptr;
    }
    // A file of exactly 1048576 bytes is still accepted. Checking before the allocation bounds its
    // size.
    if (n > k_pfx_max_file_bytes) {
        std::fclose(f);
        put(msg, size, "'%s' too large", path);
        return nullptr;
    }
    char* buf = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (!buf) {
        std::fclose(f);
        put(msg, size, "out of memory");
        return nullptr;
    }
    const size_t got = std::fread(buf, 1, size_t(n), f);
    // The error flag has to be read before fclose, after which f may no longer be used.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::free(buf);
        put(msg, size, "cannot open '%s'", path);
        return nullptr;
    }
    // Terminates at the bytes actually read, so a file that shrank after being measured still
    // gives a valid string.
    buf[got] = '\0';
    return buf;
}

int pfx_chain_load_file(const char* path, PfxChain* chain, char* msg, size_t size) {
    if (!chain) return 0;
    // Done before the file is read, so a failed read leaves an empty chain that can be passed to
    // pfx_chain_free.
    std::memset(chain, 0, sizeof *chain);
    if (!path) path = "";
    char* text = pfx_read_file(path, msg, size);
    if (!text) return 0;
    char dir[k_path_chars] = {};
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // Picks the later of the two separators, or whichever exists: "a/b\c.pfx" gives the folder
    // "a/b". With neither, dir stays empty and shader paths are used as written.
    const char* cut = !slash ? back : !back ? slash : (back > slash ? back : slash);
    if (cut) {
        const size_t n = size_t(cut - path);
        if (n < sizeof dir) {
            std::memcpy(dir, path, n);
            dir[n] = '\0';
        } else {
            // Refuses a folder that does not fit, since a shortened one would point shader paths
            // elsewhere. The text was already loaded and must be freed here.
            std::free(text);
            put(msg, size, "cannot open '%s'", path);
            return 0;
        }
    }
    // The path doubles as the chain's name, cut to its first 31 characters.
    const int ok = pfx_chain_parse(text, path, pfx_file_loader, dir, chain, msg, size);
    // Nothing in the chain points into text: names are copied and each shader has its own buffer.
    std::free(text);
    return ok;
}

int pfx_chain_builtin(const char* name, PfxChain* chain, char* msg, size_t size) {
    const char* text = name ? pfx_builtin_preset(name) : nullptr;
    if (!text) {
        // Matches the other entry points in leaving an empty chain on failure. The null test is
        // needed here because pfx_chain_parse, which does its own, is not reached.
        if (chain) std::memset(chain, 0, sizeof *chain);
        put(msg, size, "unknown preset '%s'", name ? name : "");
        return 0;
    }
    return pfx_chain_parse(text, name, pfx_builtin_only, "", chain, msg, size);
}

}  // extern "C"
