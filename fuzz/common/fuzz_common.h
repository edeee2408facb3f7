// Shared pieces of the fuzz bodies. Each body is a plain function that both
// its libFuzzer binary and the replay test call, so a fault fixed once stays
// fixed. A broken property goes to the failure handler: the fuzzer aborts (a
// finding), the replay test records a failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Kelvane {

using FuzzFailureHandler = void (*)(const char* target, const char* what);
// Set by the libFuzzer entry: this process runs one body and nothing else, so
// a body may keep what it built for the next input.
void fuzz_set_own_process(bool own);
bool fuzz_own_process();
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

// Writes the input to `name` in the scratch folder; the path, or "" when it
// could not be written.
std::string fuzz_input_file(const char* name, const uint8_t* data, size_t size);

// Runs `read`; a std::exception is a refusal (false), anything else thrown
// is a finding.
template <class Fn>
bool fuzz_reads(const char* target, Fn read) {
    try {
        read();
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        fuzz_fail(target, "a reader threw something that is not a std::exception");
        return false;
    }
}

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
