// Sets one key inside one section of a small INI file, keeping every other
// line as it was.
#pragma once

extern "C" {
// A null value writes an empty one. Silent; a file that exists but cannot be
// read is left as it is, and the new text replaces the old one whole or not
// at all. A section, key or value holding CR or LF is refused: nothing is
// written.
void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);
// Tests: non-zero makes every read of an existing file fail.
void launcher_ini_kv_fail_reads_for_test(int on);
}
