// psx_cps_exit_trace.json.
#include "frontend/exit_trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/host/file_write.h"

// Turns the final CPU state into a JSON report and saves it once per armed run. exit_trace_arm
// remembers the CPU record and folder, and exit_trace_write_once takes them and has
// exit_trace_write build the text in memory before the file is replaced. Only the CPU pointer is
// kept, so the record must stay alive until the exit, while the folder is copied.
void exit_trace_write(std::FILE* f, const CPUState* cpu, const PsxFnTraceEntry* ring, uint64_t ring_size,
                      uint64_t seq) {
    std::fprintf(f,
                 "{\n  \"final_pc\": \"0x%08X\",\n  \"final_ra\": \"0x%08X\",\n  \"final_sp\": \"0x%08X\",\n  "
                 "\"fntrace_seq\": %llu,\n  \"tail\": [\n",
                 cpu->pc, cpu->gpr[31], cpu->gpr[29], (unsigned long long)seq);
    // The last 128 records at most: seq 5 gives records 0 to 4, seq 1000 gives 872 to 999. The
    // ring must hold at least as many, or older ones are already overwritten.
    const uint64_t n = (ring && ring_size) ? (seq < uint64_t(EXIT_TRACE_TAIL) ? seq : uint64_t(EXIT_TRACE_TAIL)) : 0;
    for (uint64_t s = seq - n; s < seq; ++s) {
        const PsxFnTraceEntry& e = ring[s % ring_size];
        std::fprintf(f,
                     "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":"
                     "\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
                     (unsigned long long)s, e.frame, e.target, e.r31, e.r29, e.a0, e.a1, s + 1 < seq ? "," : "");
    }
    std::fprintf(f, "  ],\n  \"stack\": [\n");
    // Rounded down to a word, then 16 words lower. With sp 0x801FFF02 the 40 words run from
    // 0x801FFEC0 to 0x801FFF5C, so most lie at or above sp.
    const uint32_t base = (cpu->gpr[29] & ~3u) - 64u;
    for (uint32_t i = 0; i < EXIT_TRACE_STACK_WORDS; ++i) {
        const uint32_t addr = base + i * 4u;
        const uint32_t val = cpu->read_word ? cpu->read_word(addr) : 0;
        std::fprintf(f, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", addr, val,
                     i + 1 < EXIT_TRACE_STACK_WORDS ? "," : "");
    }
    std::fprintf(f, "  ]\n}\n");
}

// Written whole or not at all: a full disk leaves the previous trace, never
// an empty or cut one.
void exit_trace_write_file(const CPUState* cpu, const char* folder) {
    const std::string path = std::string(folder && *folder ? folder : ".") + "/" + EXIT_TRACE_FILE_NAME;
    char* text = nullptr;
    size_t length = 0;
    std::FILE* f = open_memstream(&text, &length);
    if (!f) return;
    exit_trace_write(f, cpu, g_fntrace_ring, PSX_FNTRACE_RING_SIZE, g_fntrace_seq);
    // The buffer and its length are final only after fclose, whose result also reports a failed
    // flush.
    if (std::fclose(f) == 0) psx::atomic_write_file(path.c_str(), text, length);
    std::free(text);
}

namespace {
const CPUState* s_armed_cpu = nullptr;
std::string s_armed_folder;
}  // namespace

void exit_trace_arm(const CPUState* cpu, const char* folder) {
    s_armed_cpu = cpu;
    s_armed_folder = folder ? folder : "";
}

void exit_trace_write_once(void) {
    const CPUState* cpu = s_armed_cpu;
    if (!cpu) return;
    // Disarmed before writing, so a failed write is not tried again by a later exit call.
    s_armed_cpu = nullptr;
    exit_trace_write_file(cpu, s_armed_folder.c_str());
}
