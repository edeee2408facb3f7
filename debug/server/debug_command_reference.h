// What each debug-server command takes and answers, for the command reference
// (docs/debug-commands.md, printed by `psx-run --debug-commands`). Rows are
// looked up by name; the reference walks the server's own command table, so a
// command added there without a row shows as not described.
#pragma once
#include <string>

struct DebugCommandDoc {
    const char* name;
    const char* args;   // "" when the command takes none
    const char* reply;  // what the reply holds besides `id` and `ok`
};

// The row for a command name, or null.
const DebugCommandDoc* debug_command_doc(const char* name);
// Number of rows, and row i (null past the end).
int debug_command_doc_count(void);
const DebugCommandDoc* debug_command_doc_at(int i);
// The reference as Markdown: a header, then one table row per command of the
// server's table, in its order.
std::string debug_command_reference(void);
