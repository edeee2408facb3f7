// Shared pieces of the fuzz bodies. Each body is a plain function that both
// its libFuzzer binary and the replay test call, so a fault fixed once stays
// fixed. A broken property goes to the failure handler: the fuzzer aborts (a
// finding), the replay test records a failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelvane {

using FuzzFailureHandler = void (*)(const char* target, const char* what);
void fuzz_set_failure_handler(FuzzFailureHandler handler);
void fuzz_fail(const char* target, const char* what);

#define KELVANE_FUZZ_CHECK(target, cond)                         \
    do {                                                         \
        if (!(cond)) ::Kelvane::fuzz_fail(target, #cond);        \
    } while (0)

// A private scratch folder for this process (created once), for the readers
// that take a path.
const std::string& fuzz_scratch_dir();
bool fuzz_write_file(const std::string& path, const uint8_t* data, size_t size);

// One machine-state section as the fuzzer sees it: the current size, the
// writer and the reader, plus the device's power-on reset.
struct FuzzSection {
    const char* name;
    void (*reset)();
    size_t (*bytes)();
    bool (*write)(uint8_t* out, size_t size);
    int (*read)(const uint8_t* in, size_t size);
};

// Feeds `data` to the reader from power-on. Refused: the section written
// before and after must match. Accepted: write, read back, write again must
// give the same bytes.
int fuzz_section(const FuzzSection& section, const uint8_t* data, size_t size);

}  // namespace Kelvane
