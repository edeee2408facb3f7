// The overlay autocompiler: one configured command that drives the outside
// toolchain, run on request as a low-priority child in its own process group.
// A watch thread follows its output; a prepare thread loads each announced
// shard; the emulation thread commits at most one prepared shard per poll.
//
// Threads: request, poll_main, status, busy, configured and shutdown belong to
// the emulation thread; configure and set_cache_paths are called once by the
// overlay worker before polling starts.
#pragma once
#include <cstddef>
#include <cstdint>

// The code-provider record: autocapture and the host frame reach the
// autocompiler through it.
struct PsxCodeProvider {
    const char* name;
    int (*configured)(void);
    int (*request)(void);  // nonzero when a compilation request was accepted
    int (*busy)(void);     // nonzero while a compilation runs
    void (*poll_main)(void);
};

inline constexpr size_t kAutocompileCmdMax = 8192;  // 8,191 characters and the NUL
inline constexpr uint32_t kRuntimeCodegenHash = 0x1BF58ED4u;

extern "C" {
// A command the user wrote; it runs through /bin/sh -c.
void autocompile_configure(const char* command, const char* cwd);
// A built command: `argv` (null-terminated) runs without a shell; `display`
// is its one-line form, which the length and option checks read.
void autocompile_configure_argv(const char* const* argv, const char* display, const char* cwd);
void autocompile_set_cache_paths(const char* cache_dir, const char* captures);
int autocompile_configured(void);
int autocompile_busy(void);
int autocompile_request(void);
void autocompile_poll_main(void);
void autocompile_shutdown(void);
int autocompile_status_json(char* out, size_t size);
const char* autocompile_degraded_reason(void);
int autocompile_check_toolchain_hash(const char* include_dir, uint32_t runtime_hash);
int autocompile_toolchain_available(void);

const PsxCodeProvider* code_provider_active(void);
int code_provider_init(const char* wanted_backend, int gcc_usable);

// The result grammar over one line (no line feed); 1 when it is a result line.
int autocompile_parse_result_line(const char* line, uint32_t* ok, uint32_t* failed, uint32_t* skipped);
// Escapes `in` into `out` (always NUL-terminated); returns the output length.
size_t json_escape_into(char* out, size_t size, const char* in, size_t len);
// Delay before the next request after `consecutive` failures, in ms.
uint64_t autocompile_backoff_ms(uint32_t consecutive);

// Test-only: power-on state (stops a run first), the millisecond clock, and
// the PATH-derived answer forgotten.
void autocompile_reset_for_test(void);
void autocompile_set_clock_for_test(uint64_t (*now_ms)(void));
// Test-only: the stored command and working directory.
const char* autocompile_command_for_test(void);
const char* autocompile_cwd_for_test(void);
// Test-only: copies the kept output (raw, NUL-terminated); returns its length.
size_t autocompile_output_for_test(char* out, size_t size);
}
