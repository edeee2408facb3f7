// Debug server internals shared by the command handlers: the command record,
// the reply operations and the request key readers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/diag/hooks.h"  // debug_bare_file_name

extern "C" {

struct PsxDebugCommand {
    const char* name;
    void (*handler)(int id, const char* line);  // null: name reserved, handler not built yet
};

// The table in its fixed order, ended by a record whose two fields are null.
extern const PsxDebugCommand g_commands[];
// Number of names in the table (the terminating record not counted).
int debug_commands_count(void);
// The record answering the name (exact, case-sensitive), or null. A reserved
// name whose handler is not built yet counts as absent.
const PsxDebugCommand* debug_commands_find(const char* name);

// Reply operations: only inside a running request; elsewhere the text is dropped.
void debug_server_send_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_server_send_line(const char* text);
void send_ok(int id);
void append_word_array(char* buf, size_t size, size_t* pos, const uint32_t* words, size_t count);
// Hands the reply built so far to the I/O thread before the handler returns
// and waits up to limit_ms until the client has it; later replies of the
// request are dropped. 1 when it was sent; 0 without a waiting client.
int debug_server_finish_reply(int limit_ms);
// The hand-off number of the running request (0 when it came from no
// client, as in-process tests run it).
uint64_t debug_server_request_seq(void);
// Answers nothing now: the same request runs again at the next poll, with the
// same hand-off number, until a run replies (or the client's wait runs out and
// a newer request takes its place). For a result the emulation reaches later.
// 0 when the running request cannot wait (no client hand-off).
int debug_server_defer_reply(void);

// Text key: copies the value of "name" into out (at most size - 1 characters);
// a bare all-digit token comes back as 0x-hex text. Null when the key is absent.
// A value that does not fit is cut and noted: the request is then answered
// with "value too long" whatever the handler replied, and a handler that acts
// on a text (a file name) asks debug_request_value_cut() first.
char* json_get_str(const char* line, const char* name, char* out, size_t size);
int debug_request_value_cut(void);
void debug_request_value_cut_reset(void);
// Integer key: the signed value with base prefix, or `fallback` when the key
// is absent. A key whose value is no integer ("abc", 1.5) gives `fallback` and
// marks the request malformed: it is then answered with an error naming the
// key, whatever the handler replied.
int32_t json_get_int(const char* line, const char* name, int32_t fallback);
// The same for a value with a floor (a length): one below `min` is malformed too.
int32_t json_get_int_min(const char* line, const char* name, int32_t fallback, int32_t min);
// Hex-text key: 1 with the value when present and readable; present and not
// hex text marks the request malformed.
int json_get_hex(const char* line, const char* name, uint32_t* out);
// Marks the running request malformed: "name: why" becomes its error (the
// first one counts). The text, or null while the request is sound.
void debug_request_bad_value(const char* name, const char* why);
const char* debug_request_bad_field(void);
// The request's command name (cmd, or the line itself) and its id.
void debug_request_command_name(const char* line, char* out, size_t size);
int debug_request_id(const char* line);
// The id as read: 1 read, 0 absent (id 0), -1 not an integer. These three
// touch no state, so the I/O thread may call them.
int debug_request_id_read(const char* line, int* id);
// The id's raw text escaped for a JSON string (for the error that echoes it).
size_t debug_request_raw_id(const char* line, char* out, size_t size);
// Whether the cmd key is the quoted name.
int debug_request_cmd_is(const char* line, const char* name);

// Writes text as the inside of a JSON string (quotes, backslashes and control
// characters escaped), cut to fit; returns the bytes written without the NUL.
size_t debug_json_escape(const char* text, char* out, size_t size);
// Opens a new dump file for writing: null when the path already exists (a
// symbolic link included) or cannot be made. Writes past the per-dump limit
// fail, so the dump's fclose reports the file as not written; the caller then
// removes it. Commands check the name (bare, not cut) first.
FILE* debug_dump_open(const char* name);
// The reply text for the last failed debug_dump_open on this thread: the
// "file exists" text when the name was taken, else the command's own text.
const char* debug_dump_open_error(const char* fallback);
inline constexpr char k_dump_exists[] = "file exists (dumps never replace a file)";
// Bytes one dump may write (tests shrink it; 0 restores 64 MiB).
void debug_dump_set_limit_for_test(uint64_t bytes);

// The figures a ping answers (frame, dispatch misses total and unique,
// segment misses), read on the emulation thread.
void debug_ping_figures(uint64_t out[4]);

// --- Test seams ---
// Commands consulted after the table (tests add slow or large handlers).
void debug_server_set_test_commands(const PsxDebugCommand* extra);
// Give-up time of a request the emulation thread does not answer, and the read
// deadline of one request line, in milliseconds (0 restores the defaults).
void debug_server_set_timeouts_for_test(int busy_ms, int read_deadline_ms);
// How long a connection may send or take nothing before it is closed (0: 2 s).
void debug_server_set_idle_timeout_for_test(int idle_ms);
// The reply built by the last poll (tests that run without sockets).
const char* debug_server_last_reply(size_t* length);
// Runs one request line as the poll would, without the socket side.
void debug_server_execute_for_test(const char* line);
// Largest reply in bytes (tests shrink it; 0 restores 64 MiB).
void debug_server_set_reply_limit_for_test(size_t bytes);
}
