// Records the GPU port words a guest program sends, for replay in benchmarks:
//   gp0-capture --exe FILE.EXE --out FILE.gp0 [--frames N]
// Boots as psx-run does (the boot ROM beside this tool, else a blank one),
// runs N frames (default 3) and writes every GP0 and GP1 word in order.
// The ports are reached through the linker's --wrap of gpu_write_gp0 and
// gpu_write_gp1, so both the processor's stores and DMA are seen.
//
// File: "KGPU" then runs of words, each run a u32 header (port in bit 0,
// word count in bits 1..31) followed by its words, little-endian.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/frontend_power_on.h"
#include "render/gl/gl_renderer.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/memory/memory.h"

extern "C" {
void __real_gpu_write_gp0(uint32_t word);
void __real_gpu_write_gp1(uint32_t word);
void __wrap_gpu_write_gp0(uint32_t word);
void __wrap_gpu_write_gp1(uint32_t word);
}

namespace {

std::vector<uint32_t> s_words;
uint32_t s_run_at = 0;  // index of the open run's header
bool s_run_open = false;

void note(uint32_t port, uint32_t word) {
    if (!s_run_open || (s_words[s_run_at] & 1u) != port) {
        s_run_at = uint32_t(s_words.size());
        s_words.push_back(port);
        s_run_open = true;
    }
    s_words[s_run_at] += 2;
    s_words.push_back(word);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "gp0-capture: %s\n", what);
    std::exit(2);
}

std::string beside_self(const char* name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    self[n] = '\0';
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));
    const std::string path = dir + "/" + name;
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::string blank_bios() {
    std::string path = "/tmp/gp0-capture-bios-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) fail("cannot create a blank BIOS image");
    const std::vector<uint8_t> zeros(PSX_BIOS_BYTES, 0);
    if (write(fd, zeros.data(), zeros.size()) != ssize_t(zeros.size())) fail("cannot write a blank BIOS image");
    close(fd);
    return path;
}

}  // namespace

extern "C" void __wrap_gpu_write_gp0(uint32_t word) {
    note(0, word);
    __real_gpu_write_gp0(word);
}

extern "C" void __wrap_gpu_write_gp1(uint32_t word) {
    note(1, word);
    __real_gpu_write_gp1(word);
}

int main(int argc, char** argv) {
    gl_renderer_register_backend();
    const char *exe_path = nullptr, *out_path = nullptr;
    uint64_t frames = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--exe")) exe_path = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out")) out_path = argv[i + 1];
        else if (!std::strcmp(argv[i], "--frames")) frames = std::strtoull(argv[i + 1], nullptr, 10);
        else fail("usage: gp0-capture --exe FILE.EXE --out FILE.gp0 [--frames N]");
    }
    if (!exe_path || !out_path) fail("usage: gp0-capture --exe FILE.EXE --out FILE.gp0 [--frames N]");
    std::string err;
    const auto exe = Kelvane::PS1ExeParser::parse_file(exe_path, err);
    if (!exe) fail(("cannot load " + std::string(exe_path) + ": " + err).c_str());

    const std::string rom = beside_self(BOOT_ROM_FILE_NAME);
    const std::string bios = rom.empty() ? blank_bios() : rom;
    BootMachineOptions options{bios.c_str(), 0, 1};
    char reason[256] = {};
    frontend_power_on_register();
    const int booted = boot_machine(&options, reason, sizeof reason);
    if (rom.empty()) unlink(bios.c_str());
    if (!booted) fail(reason);
    CPUState cpu;
    boot_cpu_record_init(&cpu);
    if (!boot_sideload_exe(&cpu, *exe, reason, sizeof reason)) fail(reason);
    if (!rom.empty()) boot_rom_handover(&cpu);
    BootRunResult run{};
    boot_run_frames(&cpu, frames, nullptr, nullptr, &run);
    if (!run.completed) fail("the guest program stopped early");

    std::FILE* f = std::fopen(out_path, "wb");
    if (!f) fail("cannot write the output file");
    const bool ok = std::fwrite("KGPU", 1, 4, f) == 4 &&
                    std::fwrite(s_words.data(), 4, s_words.size(), f) == s_words.size();
    if (std::fclose(f) != 0 || !ok) fail("cannot write the output file");
    std::printf("gp0-capture: %zu words in %llu frames\n", s_words.size(), (unsigned long long)run.frames);
    return 0;
}
