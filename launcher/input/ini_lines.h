// Whole-file line access for the stores that rewrite other programs' INI
// files: lines split at LF with one CR before it dropped, written back with
// LF only and atomically, so a foreign file is never left short.
#pragma once
#include <string>
#include <vector>

namespace launcher_ini {
// 1 read, 0 missing, -1 exists but unreadable (a folder, a read error).
int read_lines(const char* path, std::vector<std::string>* lines);
// Each line followed by LF; false (with the reason in `error`) when the old
// file had to stay.
bool write_lines(const char* path, const std::vector<std::string>& lines, std::string* error);
// Tests: non-zero makes every read of an existing file fail.
void fail_reads_for_test(int on);
}  // namespace launcher_ini
