// The last-run report (psx_last_run_report.json) and the process-level handlers
// that route signals and exit into it.
#pragma once
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

// The first fatal reason; null while no fatal stop, signal or exception happened.
extern std::atomic<const char*> g_psx_fatal_reason;

// Host fault handed to psx_crash_trace_dump as its exception record.
struct PsxCrashSignal {
    int signo;
    const siginfo_t* info;
    const void* ucontext;  // ucontext_t of the faulting thread
};

const char* psx_crash_trace_exit_origin(void);
// Fatal signals, soft exits (SIGINT, SIGTERM, SIGHUP) and the exit handler.
void psx_crash_trace_install_handlers(void);
// The soft exit a signal takes, asked for by a thread with the origin given:
// the report is written and the process ends with status 0. Never returns.
// Taken by SIGINT, SIGTERM or SIGHUP itself it ends with psx_signal_exit_code.
[[noreturn]] void psx_crash_trace_soft_exit(const char* origin);
// The stop signal whose soft exit is under way; 0 before one, or for a quit.
int psx_crash_trace_soft_signal(void);

// A stop signal (SIGINT, SIGTERM, SIGHUP) as the report's exit origin
// ("signal_sigint", "signal_sigterm", "console_close"), as a line names it
// ("SIGTERM"), and the exit status of a run it stopped: 128 + its number, as a
// shell reports a process the signal ended (0 for 0). Safe in a signal handler.
const char* psx_signal_exit_origin(int signo);
const char* psx_signal_name(int signo);
int psx_signal_exit_code(int signo);

// Appends printf text to buffer at *position only when it fits whole.
void append_fmt(char* buffer, size_t capacity, size_t* position, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// One memory peek object {addr, len, hex} into the report buffer.
void append_ram_peek(size_t* position, const char* name, uint32_t address, uint32_t length, int comma);
// A peek at guest RAM (mirrors folded) or the scratchpad as
// {"addr":..,"len":..,"hex":".."} written at `position`, at most `length` bytes
// cut at the area's end (none elsewhere): the position after it, unchanged when
// it does not fit.
size_t ram_peek_json(char* buffer, size_t capacity, size_t position, uint32_t address, uint32_t length);

// Escapes text for the report: backslash and quote get a backslash; control
// bytes are dropped (drop_controls) or become spaces; cut to fit size.
size_t crash_escape(const char* text, char* out, size_t size, int drop_controls);

// The folder the report is written in (the working folder until set); 0 when
// the path would not fit, and the report stays where it was.
int psx_crash_trace_set_folder(const char* folder);

// seconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ" into out (size 21 or more),
// without locks or allocation, so a fatal-signal handler can use it. Answers
// the length, or 0 (out untouched) for a small buffer or a year past 0..9999.
size_t crash_format_utc(int64_t seconds, char* out, size_t size);

// The report text of the last dump (tests read it without the file).
const char* psx_crash_trace_last_text(size_t* length);
}
