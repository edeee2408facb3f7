// PS-X EXE parser. An accepted file keeps exactly the text its header
// declares; the analysis guard never reaches past that text.
#include <optional>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/cdrom/psx_exe.h"

extern "C" int fuzz_exe(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::string err;
    std::optional<Kelvane::PS1Executable> exe = Kelvane::PS1ExeParser::parse_buffer(bytes, err);
    if (!exe) {
        KELVANE_FUZZ_CHECK("exe", !err.empty());
        return 0;
    }
    const uint32_t text_size = exe->exe_header.text_size();
    KELVANE_FUZZ_CHECK("exe", exe->text.size() == text_size);
    KELVANE_FUZZ_CHECK("exe", size == Kelvane::PS1ExeHeader::k_size + uint64_t(text_size));
    exe->validate(err);
    Kelvane::PS1ExeParser::validate_header(exe->exe_header, err);
    const uint32_t guard = Kelvane::decode_analysis_guard_bytes(exe->exe_header, text_size);
    KELVANE_FUZZ_CHECK("exe", guard <= text_size);
    for (uint32_t bound : {text_size, text_size / 2 & ~3u, text_size + 4096, 0u}) {
        Kelvane::PS1Executable copy = *exe;
        Kelvane::apply_static_analysis_bound(copy, bound, err);
    }
    // The file path gives the same answer as the buffer.
    const std::string path = Kelvane::fuzz_scratch_dir() + "/game.exe";
    if (Kelvane::fuzz_write_file(path, data, size)) {
        std::optional<Kelvane::PS1Executable> again = Kelvane::PS1ExeParser::parse_file(path, err);
        KELVANE_FUZZ_CHECK("exe", again && again->text == exe->text);
    }
    return 0;
}
