/*
 * Checks that a device's state section survives reading and writing, and gives the fuzz bodies
 * their scratch files and failure reports. Failures go through one replaceable handler, which
 * aborts by default; a replacement may return, so the code after a failure must cope with going
 * on. The scratch folder is made on first use and removed at exit.
 */
#include "fuzz/common/fuzz_common.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Kelvane {

namespace {

void abort_on_failure(const char* target, const char* what) {
    std::fprintf(stderr, "fuzz_%s: check failed: %s\n", target, what);
    std::abort();
}

FuzzFailureHandler s_failure_handler = abort_on_failure;

void remove_scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(fuzz_scratch_dir(), ec);
}

std::vector<uint8_t> write_section(const FuzzSection& s) {
    std::vector<uint8_t> out(s.bytes());
    if (!s.write(out.data(), out.size())) fuzz_fail(s.name, "the section writer refused its own size");
    return out;
}

}  // namespace

void fuzz_set_failure_handler(FuzzFailureHandler handler) {
    s_failure_handler = handler ? handler : abort_on_failure;
}

void fuzz_fail(const char* target, const char* what) { s_failure_handler(target, what); }

namespace {
bool s_own_process = false;
}
void fuzz_set_own_process(bool own) { s_own_process = own; }
bool fuzz_own_process() { return s_own_process; }

const std::string& fuzz_scratch_dir() {
    // Kept alive past the static destructors: the exit handler still needs it.
    static const std::string& dir = *new std::string([] {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::temp_directory_path(ec);
        if (ec) p = "/tmp";
        // The process id keeps fuzzers running side by side out of each other's files.
        p /= "kelvane-fuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(p, ec);
        std::atexit(remove_scratch_dir);
        return p.string();
    }());
    return dir;
}

bool fuzz_write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty input still makes an empty file. The close is checked too, because buffered bytes
    // may fail to reach the disk only then.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

int fuzz_section(const FuzzSection& s, const uint8_t* data, size_t size) {
    s.reset();
    const std::vector<uint8_t> before = write_section(s);
    if (!s.read(data, size)) {
        if (write_section(s) != before) fuzz_fail(s.name, "a refused section changed the device");
        return 0;
    }
    // Compared with a later write and not with the input, since a reader may accept bytes that the
    // writer then puts in another form.
    const std::vector<uint8_t> first = write_section(s);
    if (!s.read(first.data(), first.size())) fuzz_fail(s.name, "the device refused its own section");
    if (write_section(s) != first) fuzz_fail(s.name, "write, read, write gave different bytes");
    return 0;
}

std::string fuzz_input_file(const char* name, const uint8_t* data, size_t size) {
    const std::string path = fuzz_scratch_dir() + "/" + name;
    return fuzz_write_file(path, data, size) ? path : std::string();
}

}  // namespace Kelvane
