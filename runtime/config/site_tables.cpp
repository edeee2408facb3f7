// Guest-code tables of game.toml outside the widescreen cull machinery: the
// split-screen keys of [netplay], [[draw_distance.clamp]] and
// [[mod_immediate.sites]].
#include <fmt/format.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "runtime/config/game_config_steps.h"
#include "runtime/host/text_util.h"

namespace Kelvane {

using namespace game_config_steps;

namespace {

// Drops the top three address bits, so the cached and uncached views of one location compare
// equal: 0x80012340 and 0xA0012340 both become 0x00012340.
constexpr uint32_t k_phys_mask = 0x1FFFFFFFu;
// Same as above, and also clears the two low bits so an address names its whole instruction word.
constexpr uint32_t k_phys_word_mask = 0x1FFFFFFCu;
constexpr uint32_t k_main_ram_bytes = 0x800000u;  // 2 MiB and its mirrors
constexpr size_t k_max_width_sites = 16;

// Throws, so a check that calls it needs no return and the lines after it may rely on the
// condition having held.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// An absent key and a key set to "" both come back empty, so callers that test only for emptiness
// treat the two alike.
std::string lowered_key(const TomlValue& t, const char* key) {
    return t.contains(key) ? lower(toml_find<std::string>(t, key)) : std::string();
}

uint32_t hex_of(const TomlValue& e, const char* key, const char* label) {
    return parse_hex(toml_find<std::string>(e, key), label);
}

}  // namespace

// Tells whether the MIPS instruction `word` takes `reg` as a source operand. Register 0 is refused
// because it is hardwired to zero. For 0x28820064 (SLTI r2, r4, 100) op is 10 and rs is 4, so reg
// 4 gives true, while reg 2 gives false because it is only the destination. Loads, stores,
// branches, multiplies and divides give false whatever they read.
bool draw_distance_clamp_reads(uint32_t word, int32_t reg) {
    if (reg < 1 || reg > 31) return false;
    const uint32_t r = static_cast<uint32_t>(reg);
    const uint32_t op = word >> 26, rs = (word >> 21) & 31u, rt = (word >> 16) & 31u, funct = word & 0x3Fu;
    if (op >= 8 && op <= 14) return rs == r;  // ADDI..XORI; LUI reads no register
    if (op != 0) return false;
    switch (funct) {
    case 0x00: case 0x02: case 0x03:  // SLL, SRL, SRA shift rt
        return rt == r;
    case 0x04: case 0x06: case 0x07:  // SLLV, SRLV, SRAV
    // ADD to NOR, then SLT and SLTU below: the three-register forms, where either source counts.
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x2A: case 0x2B:
        return rs == r || rt == r;
    default:
        return false;
    }
}

// Returns the reason a site is unusable, or an empty string when it passes; the caller adds the
// file and address.
std::string mod_immediate_site_error(const ModImmediateSite& site) {
    if (site.address & 3u) return "address is not instruction-aligned";
    // The mask demands a physical offset below 8 MiB, which refuses the scratchpad at 0x1F800000.
    // The upper bound is needed as well, since 0xC0010000 clears the mask but lies in the kernel's
    // mapped segment.
    if ((site.address & 0x1F800000u) != 0 || site.address >= 0xC0000000u) return "address is not main RAM";
    const uint32_t op = site.expected >> 26;
    const bool alu = op >= 8 && op <= 15;
    // 0x27 is the gap between LWR (0x26) and SB (0x28).
    const bool load_store = op >= 0x20 && op <= 0x2B && op != 0x27;
    if (!alu && !load_store) return "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)";
    // The unsigned cast covers negatives with one comparison: -1 becomes 0xFFFFFFFF.
    if (static_cast<uint32_t>(site.group) > 63u) return "group must be 0..63";
    if (site.values.empty()) return "values must list at least one immediate";
    if (site.values.size() > 15) return "at most 15 values";
    return "";
}

namespace game_config_steps {

// Order matters here: local_viewport is read first because the aspect, renderer and state keys are
// refused without it, and the renderer is settled before the width sites are checked against it.
void read_split_screen(const TomlValue& n, GameConfig& gc) {
    gc.local_viewport = lowered_key(n, "local_viewport");
    if (!gc.local_viewport.empty() && gc.local_viewport != "vertical_split")
        fail(fmt::format("[netplay] local_viewport must be \"vertical_split\", got '{}'", gc.local_viewport));

    gc.local_viewport_aspect = lowered_key(n, "local_viewport_aspect");
    if (const std::string& a = gc.local_viewport_aspect; !a.empty()) {
        if (a != "16:9" && a != "21:9" && a != "fixed" && a != "adaptive")
            fail(fmt::format(
                "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '{}'", a));
        if (gc.local_viewport.empty()) fail("[netplay] local_viewport_aspect requires local_viewport");
    }

    hex_list(n, "local_viewport_width_sites", "netplay.local_viewport_width_sites", gc.local_viewport_width_sites);

    // Tested by presence, not emptiness, so an explicit "" is refused here, unlike in the two keys
    // above. When the key is absent the field keeps the value it already had.
    if (n.contains("local_viewport_renderer")) {
        gc.local_viewport_renderer = lowered_key(n, "local_viewport_renderer");
        const std::string& r = gc.local_viewport_renderer;
        if (r != "projection" && r != "native_wide")
            fail(fmt::format("[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got '{}'", r));
        if (gc.local_viewport.empty()) fail("[netplay] local_viewport_renderer requires local_viewport");
    }

    if (!gc.local_viewport_width_sites.empty()) {
        if (gc.local_viewport_renderer != "projection")
            fail("[netplay] local_viewport_width_sites requires projection renderer");
        if (gc.local_viewport_width_sites.size() > k_max_width_sites)
            fail("[netplay] local_viewport_width_sites supports at most 16 sites");
        std::unordered_set<uint32_t> used;
        // 0x807FFFFC is the last word accepted through that segment; 0x80800000 masks to
        // 0x00800000 and is refused. Duplicates are compared by masked address, so listing a site
        // once per segment counts as a repeat.
        for (const uint32_t a : gc.local_viewport_width_sites) {
            if ((a & 3u) || (a & k_phys_word_mask) >= k_main_ram_bytes)
                fail("[netplay] local_viewport_width_sites requires aligned main RAM addresses");
            if (!used.insert(a & k_phys_word_mask).second) fail("[netplay] duplicate local_viewport_width_sites address");
        }
    }

    const bool has_addr = n.contains("local_viewport_state_addr");
    // Unequal presence means exactly one of the pair was given.
    if (has_addr != n.contains("local_viewport_state_values"))
        fail("[netplay] local_viewport_state_addr and local_viewport_state_values must be set together");
    if (has_addr) {
        if (gc.local_viewport.empty()) fail("[netplay] local_viewport_state_addr requires local_viewport");
        gc.local_viewport_state_addr = hex_of(n, "local_viewport_state_addr", "netplay.local_viewport_state_addr");
        hex_list(n, "local_viewport_state_values", "netplay.local_viewport_state_values",
                 gc.local_viewport_state_values);
        if (gc.local_viewport_state_values.empty()) fail("[netplay] local_viewport_state_values must not be empty");
    }
}

// Appends one checked entry per [[draw_distance.clamp]] table. A missing table or key leaves the
// list as it was, and an entry is added only after all its checks pass.
void read_draw_distance(const std::string& file, const TomlValue& doc, GameConfig& gc) {
    if (!doc.contains("draw_distance")) return;
    const TomlValue dd = toml_find(doc, "draw_distance");
    if (!dd.contains("clamp")) return;
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : toml_find(dd, "clamp").as_array()) {
        DrawDistanceClampSite s;
        s.address = hex_of(e, "address", "draw_distance.clamp.address");
        s.expected = hex_of(e, "expected", "draw_distance.clamp.expected");
        // Kept in 64 bits until the range checks are done; narrowing first would turn a max of
        // 4294967295 into -1 and let it through.
        const int64_t reg = toml_find<int64_t>(e, "reg");
        const int64_t max = toml_find<int64_t>(e, "max");
        if (s.address & 3u)
            fail(fmt::format("{}: draw-distance clamp address 0x{:08X} is not instruction-aligned", file, s.address));
        if (!used.insert(s.address & k_phys_word_mask).second)
            fail(fmt::format("{}: duplicate draw-distance clamp address 0x{:08X}", file, s.address));
        if (reg < 1 || reg > 31) fail(fmt::format("{}: draw-distance clamp at 0x{:08X}: reg must be 1..31", file, s.address));
        if (max < INT32_MIN || max > INT32_MAX)
            fail(fmt::format("{}: draw-distance clamp at 0x{:08X}: max is not a signed 32-bit value", file, s.address));
        s.reg = static_cast<int32_t>(reg);
        s.max = static_cast<int32_t>(max);
        // Ties the two fields together: a clamp on a register the expected instruction does not
        // read is refused. It needs reg already narrowed, hence its place after the range checks.
        if (!draw_distance_clamp_reads(s.expected, s.reg))
            fail(fmt::format("{}: draw-distance clamp at 0x{:08X}: expected 0x{:08X} must be an ALU instruction that "
                             "reads reg {}",
                             file, s.address, s.expected, s.reg));
        gc.draw_distance_clamps.push_back(s);
    }
}

void read_mod_immediate(const std::string& file, const TomlValue& doc, GameConfig& gc) {
    if (!doc.contains("mod_immediate")) return;
    const TomlValue mi = toml_find(doc, "mod_immediate");
    if (!mi.contains("sites")) return;
    // Keyed by physical address and expected word together, so two entries may share an address as
    // long as their expected instructions differ.
    std::set<std::pair<uint32_t, uint32_t>> used;
    for (const TomlValue& e : toml_find(mi, "sites").as_array()) {
        ModImmediateSite s;
        s.address = hex_of(e, "address", "mod_immediate.sites.address");
        s.expected = hex_of(e, "expected", "mod_immediate.sites.expected");
        s.group = low32(toml_find<int64_t>(e, "group"));
        // as_array() returns by value; binding it to a const reference keeps the array alive
        // through the loop.
        const TomlArray& values = toml_find(e, "values").as_array();
        for (const TomlValue& v : values) {
            const int64_t n = v.as_integer();
            // Accepts both signed and unsigned spellings of a 16-bit immediate: -25536 and 40000
            // are both stored as 0x9C40.
            if (n < -32768 || n > 65535)
                fail(fmt::format("{}: mod_immediate site 0x{:08X}: value {} does not fit 16 bits", file, s.address, n));
            s.values.push_back(static_cast<uint16_t>(n));  // -1 and 65535 are one immediate
        }
        // Runs once the values are collected because it also checks how many there are. It
        // establishes alignment too, which is why the duplicate key below can use the mask that
        // keeps the low bits.
        if (const std::string why = mod_immediate_site_error(s); !why.empty())
            fail(fmt::format("{}: mod_immediate site 0x{:08X}: {}", file, s.address, why));
        if (!used.insert({s.address & k_phys_mask, s.expected}).second)
            fail(fmt::format("{}: duplicate mod_immediate site 0x{:08X}", file, s.address));
        // The move comes last because the messages above still read from s.
        gc.mod_immediate_sites.push_back(std::move(s));
    }
}

}  // namespace game_config_steps

}  // namespace Kelvane
