// PS-X EXE files: header checks, text extraction and the analysis guard tag.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kelvane {

// The 2048-byte header exactly as it stands in the file (little-endian words).
struct PS1ExeHeader {
    static constexpr uint32_t k_size = 2048;
    uint8_t bytes[k_size] = {};

    uint32_t word(uint32_t offset) const;
    uint32_t initial_pc() const { return word(0x010); }
    uint32_t load_address() const { return word(0x018); }
    uint32_t text_size() const { return word(0x01C); }
    uint32_t bss_address() const { return word(0x028); }
    uint32_t bss_size() const { return word(0x02C); }
    void set_word(uint32_t offset, uint32_t value);
};

struct PS1Executable {
    PS1ExeHeader exe_header;
    std::vector<uint8_t> text;  // exactly exe_header.text_size() bytes
    uint32_t guard_bytes = 0;   // 0 = no guard

    bool validate(std::string& err) const;
};

class PS1ExeParser {
public:
    static std::optional<PS1Executable> parse_file(const std::string& path, std::string& err);
    static std::optional<PS1Executable> parse_buffer(const std::vector<uint8_t>& bytes, std::string& err);
    // True also with a warning in err (entry point outside the loaded text).
    static bool validate_header(const PS1ExeHeader& header, std::string& err);
};

bool apply_static_analysis_bound(PS1Executable& exe, uint32_t text_size, std::string& err);
uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, uint32_t text_size);

}  // namespace Kelvane
