// [widescreen] of game.toml: presentation switches, the guest addresses the
// widescreen layer watches, and the site tables naming the game instructions
// it widens. Instruction words are checked field by field here, because a
// wrong entry would patch the wrong instruction of the game's hottest code.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_set>

#include "runtime/config/game_config_steps.h"
#include "runtime/config/runtime_block_values.h"

namespace Kelvane {

using namespace game_config_steps;

namespace {

// Clears the top three address bits, so the MIPS cached and uncached views of one location compare
// equal: 0x80012340 and 0xA0012340 both become 0x00012340. The duplicate checks use this as their
// key.
constexpr uint32_t k_phys_mask = 0x1FFFFFFFu;
// As above, but the two low bits go as well, so the key names a whole instruction word rather than
// a byte.
constexpr uint32_t k_phys_word_mask = 0x1FFFFFFCu;
// The caps are tested after the push, so a table may hold exactly this many entries and the next
// one throws.
constexpr size_t k_max_masked_reject = 256;
constexpr size_t k_max_packed_x = 256;
constexpr size_t k_max_sxy = 64;

// Fields of a 32-bit MIPS instruction word. For 0x24020140 (ADDIU $2,$zero,320) op is 9, rs is 0
// and rt is 2. rd only has meaning in register-form words, where op is 0; in immediate forms those
// bits belong to the constant.
uint32_t op_of(uint32_t w) { return w >> 26; }
uint32_t rs_of(uint32_t w) { return (w >> 21) & 31u; }
uint32_t rt_of(uint32_t w) { return (w >> 16) & 31u; }
uint32_t rd_of(uint32_t w) { return (w >> 11) & 31u; }

// Rejection is by exception, with nothing rolled back: values already stored in the GameConfig
// stay there, so a caller that catches this holds a partly filled config.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Returns the array by value, so a range-for written directly over the call keeps its elements
// alive for the whole loop.
TomlArray entries(const TomlValue& t, const char* key) { return toml_find(t, key).as_array(); }

// Hex values are read as TOML strings, so addresses and instruction words must be quoted in the
// file. The label passed to parse_hex spells out the full key path.
uint32_t hex_of(const TomlValue& e, const char* key, const std::string& label) {
    return parse_hex(toml_find<std::string>(e, key), label);
}

// The "must be set together" pairs: both present, both absent, or an error.
bool pair_present(const TomlValue& t, const char* a, const char* b, const std::string& message) {
    // Once the two flags are known to be equal, either one answers for the pair.
    const bool has_a = t.contains(a), has_b = t.contains(b);
    if (has_a != has_b) fail(message);
    return has_a;
}

// Each site pairs an address with the instruction word expected there. The word must load an
// immediate, either a LUI or an ADDIU/ORI from $zero, and no location may be listed twice in this
// table.
void read_signed_x_bounds(const std::string& file, const TomlValue& ws, GameConfig& gc) {
    if (!ws.contains("signed_x_bound")) return;
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(ws, "signed_x_bound")) {
        WidescreenSignedBoundSite s;
        s.address = hex_of(e, "address", "widescreen.signed_x_bound.address");
        s.expected = hex_of(e, "expected", "widescreen.signed_x_bound.expected");
        const uint32_t w = s.expected;
        // The first mask keeps the whole opcode and matches ADDIU (9). The second leaves bit 27
        // free, so it matches both ORI (13) and LUI (15).
        if ((w & 0xFC000000u) != 0x24000000u && (w & 0xF4000000u) != 0x34000000u)
            fail(fmt::format("{}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI", file));
        // Of the three opcodes let through above, only LUI has bit 27 set, so this test picks out
        // the other two. A LUI gets no further field checks.
        if ((w & 0x2C000000u) == 0x24000000u) {  // ADDIU or ORI
            // With $zero as the source the instruction simply loads its immediate. With another
            // source register the result would depend on run-time state and the immediate would
            // not be the bound itself.
            if (rs_of(w) != 0)
                fail(fmt::format("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero", file));
            if (rt_of(w) == 0)
                fail(fmt::format("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero", file));
            if ((w & 0xFFFFu) == 0)
                fail(fmt::format(
                    "{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge",
                    file));
        }
        // insert reports false when the key is already there, so the one call both tests and
        // records the address.
        if (!used.insert(s.address & k_phys_mask).second)
            fail(fmt::format("{}: duplicate [[widescreen.signed_x_bound]] address 0x{:08X}", file, s.address));
        gc.signed_x_bound_sites.push_back(s);
    }
}

// Reads the keys that sit directly in [widescreen], plus its signed_x_bound array. Checks that
// span two keys run after both have been read, and string choices are validated before being
// reduced to a flag.
void read_widescreen_keys(const std::string& file, const TomlValue& ws, GameConfig& gc) {
    hex_list(ws, "sprite_tag_funcs", "widescreen.sprite_tag_funcs", gc.sprite_tag_funcs);
    if (auto a = hex_key(ws, "sprite_anchor_addr", "widescreen.sprite_anchor_addr")) gc.sprite_anchor_addr = *a;
    // Zero counts as unset here, so writing an anchor address of 0 next to a non-empty function
    // list fails just like leaving the anchor out.
    if (gc.sprite_anchor_addr == 0 && !gc.sprite_tag_funcs.empty())
        fail(fmt::format("{}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr", file));
    opt(ws, "hud_sprt_squash", gc.hud_sprt_squash);
    opt(ws, "auto_ui_squash", gc.auto_ui_squash);
    if (ws.contains("auto_ui_anchor")) {
        const std::string v = toml_find<std::string>(ws, "auto_ui_anchor");
        if (v != "edges" && v != "in_place")
            fail(fmt::format("{}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"{}\"", file, v));
        // After the check only two spellings remain, so one flag is enough: "in_place" gives true
        // and "edges" gives false. Without the key the field keeps its earlier value.
        gc.auto_ui_in_place = v == "in_place";
    }
    if (ws.contains("auto_ui_size")) {
        const std::string v = toml_find<std::string>(ws, "auto_ui_size");
        if (v != "original" && v != "proportional")
            fail(fmt::format("{}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"{}\"",
                             file, v));
        gc.auto_ui_proportional = v == "proportional";
    }
    opt(ws, "full_2d", gc.full_2d);
    opt(ws, "gte_game_mode", gc.gte_game_mode);
    opt(ws, "precise_nclip", gc.precise_nclip);
    if (pair_present(
            ws, "gameplay_state_addr", "gameplay_state_values",
            fmt::format("{}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together", file))) {
        // The result is dereferenced without a test because pair_present has just confirmed that
        // the key exists.
        gc.gameplay_state_addr = *hex_key(ws, "gameplay_state_addr", "widescreen.gameplay_state_addr");
        hex_list(ws, "gameplay_state_values", "widescreen.gameplay_state_values", gc.gameplay_state_values);
        // pair_present only sees that the key exists, so an array written as [] passes it and has
        // to be caught here.
        if (gc.gameplay_state_values.empty())
            fail(fmt::format("{}: [widescreen] gameplay_state_values must not be empty", file));
    }
    opt(ws, "native_wide", gc.native_wide);
    opt(ws, "nw_hud_corners", gc.nw_hud_corners);
    if (pair_present(ws, "nw_left_hud_packet_lo", "nw_left_hud_packet_hi",
                     fmt::format("{}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set "
                                 "together",
                                 file))) {
        gc.nw_left_hud_packet_lo = *hex_key(ws, "nw_left_hud_packet_lo", "widescreen.nw_left_hud_packet_lo");
        gc.nw_left_hud_packet_hi = *hex_key(ws, "nw_left_hud_packet_hi", "widescreen.nw_left_hud_packet_hi");
        // Equal ends are refused too: lo == hi counts as an empty range.
        if (gc.nw_left_hud_packet_lo >= gc.nw_left_hud_packet_hi)
            fail(fmt::format("{}: [widescreen] nw_left_hud_packet range is empty or reversed", file));
    }
    opt(ws, "nw_backdrop", gc.nw_backdrop);
    opt(ws, "clear_reveal", gc.clear_reveal);
    opt(ws, "nw_flat_backdrop", gc.nw_flat_backdrop);
    opt(ws, "nw_phase_backdrop", gc.nw_phase_backdrop);
    opt(ws, "nw_textured_edges", gc.nw_textured_edges);
    if (ws.contains("nw_textured_edge_scale")) {
        const int64_t v = toml_find<int64_t>(ws, "nw_textured_edge_scale");
        // Zero is accepted as a separate value outside the range, so 0, 100 and 400 pass while 1,
        // 99 and 401 fail. The test runs on the 64-bit value, so the narrowing below cannot change
        // it.
        if (v != 0 && (v < 100 || v > 400))
            fail(fmt::format("{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]", file));
        gc.nw_textured_edge_scale = static_cast<int32_t>(v);
    }
    opt(ws, "nw_full_mirror", gc.nw_full_mirror);
    read_signed_x_bounds(file, ws, gc);
    opt(ws, "offer", gc.widescreen_offer);
    opt(ws, "offer_ultrawide", gc.offer_ultrawide);
    opt(ws, "adaptive_view", gc.adaptive_view);
}

// ---- [widescreen.cull] site tables ----

void read_masked_reject(const TomlValue& cull, GameConfig& gc) {
    if (!cull.contains("masked_reject")) return;
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(cull, "masked_reject")) {
        WidescreenMaskedRejectSite s;
        s.address = hex_of(e, "address", "widescreen.cull.masked_reject.address");
        s.expected = hex_of(e, "expected", "widescreen.cull.masked_reject.expected");
        s.reject_mask = hex_of(e, "reject_mask", "widescreen.cull.masked_reject.reject_mask");
        // BNE rs,$zero or BLTZ rs (REGIMM with rt 0).
        const bool ok = (s.address & 3u) == 0 && (s.expected & 0xEC1F0000u) == 0x04000000u && rs_of(s.expected) != 0 &&
                        s.reject_mask != 0;
        // The mask behind ok leaves bit 28 free, which lets opcode 1 (REGIMM) and opcode 5 (BNE)
        // share one compare, and it requires rt to be 0: that selects BLTZ within REGIMM and a
        // comparison with $zero for BNE. rs must not be $zero, since neither branch could then
        // ever be taken.
        if (!ok) fail("masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask");
        // Alignment is already proven, so the key only folds address segments together here.
        if (!used.insert(s.address & k_phys_word_mask).second) fail("duplicate masked_reject address");
        gc.cull_masked_reject_sites.push_back(s);
        // The 257th entry is stored and then throws.
        if (gc.cull_masked_reject_sites.size() > k_max_masked_reject) fail("masked_reject supports at most 256 sites");
    }
}

// Collects SLTU sites. Unlike the keep table, this one accepts a single exact instruction and
// insists on word alignment.
void read_packed_x(const TomlValue& cull, GameConfig& gc) {
    if (!cull.contains("packed_x")) return;
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(cull, "packed_x")) {
        WidescreenPackedXSite s;
        s.address = hex_of(e, "address", "widescreen.cull.packed_x.address");
        s.expected = hex_of(e, "expected", "widescreen.cull.packed_x.expected");
        const uint32_t w = s.expected;
        // The mask covers the opcode, the shift amount and the function code, leaving the three
        // register fields free. 0x0043102B (SLTU $2,$2,$3) masks to 0x2B and passes; an SLT ends
        // in 0x2A and fails. None of the three registers may be $zero.
        const bool ok = (s.address & 3u) == 0 && (w & 0xFC0007FFu) == 0x2Bu && rd_of(w) != 0 && rt_of(w) != 0 &&
                        rs_of(w) != 0;
        if (!ok) fail("packed_x needs aligned SLTU rd,rs,rt with nonzero registers");
        if (!used.insert(s.address & k_phys_word_mask).second) fail("duplicate packed_x address");
        gc.cull_packed_x_sites.push_back(s);
        if (gc.cull_packed_x_sites.size() > k_max_packed_x) fail("packed_x supports at most 256 sites");
    }
}

// Sites are set-on-less-than compares, each paired with a result of 0 or 1, the only two values
// such a compare can produce.
void read_keep(const std::string& file, const TomlValue& cull, GameConfig& gc) {
    if (!cull.contains("keep")) return;
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(cull, "keep")) {
        WidescreenCullKeepSite s;
        s.address = hex_of(e, "address", "widescreen.cull.keep.address");
        s.expected = hex_of(e, "expected", "widescreen.cull.keep.expected");
        const int64_t result = toml_find<int64_t>(e, "result");
        const uint32_t w = s.expected;
        // Each mask drops the bit that separates signed from unsigned: the first matches opcodes
        // 10 and 11 (SLTI, SLTIU), the second opcode 0 with function 0x2A or 0x2B (SLT, SLTU).
        if ((w & 0xF8000000u) != 0x28000000u && (w & 0xFC00003Eu) != 0x2Au)
            fail(fmt::format("{}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU", file));
        // Tested while still 64 bits wide, so a value such as 4294967297 is refused instead of
        // narrowing to 1.
        if (result != 0 && result != 1) fail(fmt::format("{}: [[widescreen.cull.keep]] result must be 0 or 1", file));
        s.result = static_cast<int32_t>(result);
        if (!used.insert(s.address & k_phys_mask).second)
            fail(fmt::format("{}: duplicate [[widescreen.cull.keep]] address 0x{:08X}", file, s.address));
        gc.cull_keep_sites.push_back(s);
    }
}

// Each site names one input of a register compare, through operand, and a half_extent to go with
// it.
void read_scale(const std::string& file, const TomlValue& cull, GameConfig& gc) {
    if (!cull.contains("scale")) return;
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(cull, "scale")) {
        WidescreenCullScaleSite s;
        s.address = hex_of(e, "address", "widescreen.cull.scale.address");
        s.expected = hex_of(e, "expected", "widescreen.cull.scale.expected");
        const std::string operand = toml_find<std::string>(e, "operand");
        if (operand != "rs" && operand != "rt")
            fail(fmt::format("{}: [[widescreen.cull.scale]] operand must be rs or rt", file));
        // Stored as an index: 0 stands for rs and 1 for rt.
        s.operand = operand == "rt" ? 1 : 0;
        const int64_t half = toml_find<int64_t>(e, "half_extent");
        if (half < 1 || half > 1024)
            fail(fmt::format("{}: [[widescreen.cull.scale]] half_extent must be 1..1024", file));
        s.half_extent = static_cast<int32_t>(half);
        // The immediate forms are left out because their rt field is the destination, so operand
        // "rt" would not name an input.
        if ((s.expected & 0xFC00003Eu) != 0x2Au)
            fail(fmt::format("{}: [[widescreen.cull.scale]] expected must be SLT/SLTU", file));
        if (!used.insert(s.address & k_phys_mask).second)
            fail(fmt::format("{}: duplicate [[widescreen.cull.scale]] address 0x{:08X}", file, s.address));
        gc.cull_scale_sites.push_back(s);
    }
}

void read_angle(const std::string& file, const TomlValue& cull, GameConfig& gc) {
    if (!cull.contains("angle")) return;
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(cull, "angle")) {
        WidescreenAngleSite s;
        s.address = hex_of(e, "address", "widescreen.cull.angle.address");
        s.expected = hex_of(e, "expected", "widescreen.cull.angle.expected");
        const uint32_t w = s.expected;
        // Subtracting 1 before masking checks both ends with one compare. An immediate of 0 wraps
        // to 0xFFFF and fails, 1 becomes 0 and passes, 1023 becomes 1022 and passes, and 1024
        // becomes 1023 and fails. Opcodes 8 and 9 are ADDI and ADDIU.
        const bool ok = (op_of(w) == 8 || op_of(w) == 9) && rs_of(w) == 0 && ((w - 1u) & 0xFFFFu) < 1023u;
        if (!ok)
            fail(fmt::format(
                "{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]", file));
        if (s.address & 3u) fail(fmt::format("{}: cull-angle address 0x{:08X} is not instruction-aligned", file, s.address));
        if (!used.insert(s.address & k_phys_word_mask).second)
            fail(fmt::format("{}: duplicate cull-angle address 0x{:08X}", file, s.address));
        gc.cull_angle_sites.push_back(s);
    }
}

void read_sxy(const std::string& file, const TomlValue& cull, GameConfig& gc) {
    if (!cull.contains("sxy")) return;
    // One set serves the whole table. parse_sxy_cull_site adds the addresses of all the ANDs and
    // of the consumer branch, so two sites cannot share even one instruction.
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(cull, "sxy")) {
        gc.cull_sxy_sites.push_back(parse_sxy_cull_site(e, file, used));
        if (gc.cull_sxy_sites.size() > k_max_sxy)
            fail(fmt::format("{}: [[widescreen.cull.sxy]] supports at most 64 sites", file));
    }
}

// ---- the aspect cone ----

std::string cone_msg(const std::string& file, const std::string& text) {
    return fmt::format("{}: [widescreen.cull.aspect_cone] {}", file, text);
}

// A required three-value array of integers or hex strings.
template <typename T, typename Read>
void three(const std::string& file, const TomlValue& cone, const char* key, T (&out)[3], Read read) {
    // The size is checked before anything is written, so an array of the wrong length leaves out
    // untouched. A bad element is different: those before it have already been stored.
    const TomlArray& a = toml_find(cone, key).as_array();
    if (a.size() != 3) fail(cone_msg(file, fmt::format("{} must contain exactly three values", key)));
    for (size_t i = 0; i < 3; ++i) out[i] = read(a[i]);
}

void three_ints(const std::string& file, const TomlValue& cone, const char* key, int32_t (&out)[3]) {
    three(file, cone, key, out, [&](const TomlValue& v) {
        // Held in 64 bits until both ends are dealt with. 4294967297 would narrow to 1 and pass as
        // a queue capacity; clamped to 2147483647 it fails the 32767 limit.
        const int64_t n = v.as_integer();
        if (n < 0) fail(cone_msg(file, fmt::format("{} values must be non-negative", key)));
        // Saturate so a huge value fails the range checks instead of wrapping into them.
        return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    });
}

void three_hex(const std::string& file, const TomlValue& cone, const char* key, uint32_t (&out)[3]) {
    const std::string label = fmt::format("widescreen.cull.aspect_cone.{}", key);
    three(file, cone, key, out, [&](const TomlValue& v) { return parse_hex(v.as_string(), label); });
}

// Returns 64 bits on purpose: callers must check the range first and narrow afterwards.
int64_t cone_int(const TomlValue& t, const char* key) { return toml_find<int64_t>(t, key); }

// Register 0 is allowed here, unlike in the sxy vertex_regs, which start at 1.
bool reg_ok(int64_t v) { return v >= 0 && v <= 31; }

// Fills one site, taking whatever the entry omits from the cone or from the instruction itself.
// The cone's register fields must therefore be set and checked before this is called.
void read_cone_site(const std::string& file, const TomlValue& e, const WidescreenAspectCone& cone,
                    std::unordered_set<uint32_t>& used, WidescreenAspectConeSite& s) {
    s.address = hex_of(e, "address", "widescreen.cull.aspect_cone.sites.address");
    s.expected = hex_of(e, "expected", "widescreen.cull.aspect_cone.sites.expected");
    const uint32_t w = s.expected;
    const bool slti = op_of(w) == 10;
    // The full function code is compared, so SLTU (0x2B) is refused, as is SLTIU (opcode 11) by
    // the line above. The shift field must be zero as well.
    const bool slt = op_of(w) == 0 && (w & 0x3Fu) == 0x2Au && ((w >> 6) & 31u) == 0;
    if (!slti && !slt) fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT", file));
    // An explicit cosine_threshold wins. Otherwise an SLTI supplies its own immediate: 0x28420200
    // (SLTI $2,$2,512) gives 512. An SLT without the key keeps this 0 and fails the range check
    // below, which is how the key becomes required for it.
    int64_t cosine = 0;  // an SLT site has no default
    if (e.contains("cosine_threshold"))
        cosine = cone_int(e, "cosine_threshold");
    else if (slti)
        cosine = w & 0xFFFFu;
    // The immediate was taken without sign extension, so a negative one shows up as a large
    // number, -1 as 65535, and is refused here.
    if (cosine < 1 || cosine > 1023)
        fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is "
                         "required for SLT)",
                         file));
    s.cosine_threshold = static_cast<int32_t>(cosine);
    // Pairs each key with the site field it fills and the cone field it falls back to, so the four
    // registers share one loop and cannot drift apart in their checks.
    const struct {
        const char* key;
        int32_t WidescreenAspectConeSite::*site;
        int32_t WidescreenAspectCone::*cone;
    } regs[] = {{"object_reg", &WidescreenAspectConeSite::object_reg, &WidescreenAspectCone::object_reg},
                {"x_reg", &WidescreenAspectConeSite::x_reg, &WidescreenAspectCone::x_reg},
                {"z_reg", &WidescreenAspectConeSite::z_reg, &WidescreenAspectCone::z_reg},
                {"y_reg", &WidescreenAspectConeSite::y_reg, &WidescreenAspectCone::y_reg}};
    for (const auto& r : regs) {
        // The entry's own register wins over the table-wide one, so a single site can differ
        // without restating the other three.
        const int64_t v = e.contains(r.key) ? cone_int(e, r.key) : cone.*r.cone;
        if (!reg_ok(v)) fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] {} must be in [0, 31]", file, r.key));
        s.*r.site = static_cast<int32_t>(v);
    }
    opt(e, "queue_guard", s.queue_guard);
    if (s.address & 3u)
        fail(fmt::format("{}: aspect-cone address 0x{:08X} is not instruction-aligned", file, s.address));
    if (!used.insert(s.address & k_phys_word_mask).second)
        fail(fmt::format("{}: duplicate aspect-cone address 0x{:08X}", file, s.address));
}

// Fills gc.aspect_cone in place in dependency order: table-wide values first, then the three
// queues, then the sites, which inherit the table's registers.
void read_aspect_cone(const std::string& file, const TomlValue& cull, GameConfig& gc) {
    if (!cull.contains("aspect_cone")) return;
    const TomlValue t = toml_find(cull, "aspect_cone");
    WidescreenAspectCone& c = gc.aspect_cone;
    c.forward_addr = hex_of(t, "forward_addr", "widescreen.cull.aspect_cone.forward_addr");
    // All integers are read at 64 bits and range-checked together before any is narrowed. Only
    // hysteresis_pixels and queue_reserve are tested for presence, and they fall back to 0.
    const int64_t type_offset = cone_int(t, "object_type_offset");
    const int64_t object_reg = cone_int(t, "object_reg"), x_reg = cone_int(t, "x_reg");
    const int64_t z_reg = cone_int(t, "z_reg"), y_reg = cone_int(t, "y_reg");
    const int64_t hysteresis = t.contains("hysteresis_pixels") ? cone_int(t, "hysteresis_pixels") : 0;
    const int64_t reserve = t.contains("queue_reserve") ? cone_int(t, "queue_reserve") : 0;
    if (type_offset < 0 || type_offset > 65535) fail(cone_msg(file, "object_type_offset must be in [0, 65535]"));
    if (!reg_ok(object_reg) || !reg_ok(x_reg) || !reg_ok(z_reg) || !reg_ok(y_reg))
        fail(cone_msg(file, "register indices must be in [0, 31]"));
    if (hysteresis < 0 || hysteresis > 256 || reserve < 0 || reserve > 256)
        fail(cone_msg(file, "hysteresis_pixels and queue_reserve must be in [0, 256]"));
    if (c.forward_addr & 1u) fail(cone_msg(file, "forward_addr must be halfword-aligned"));
    c.object_type_offset = static_cast<int32_t>(type_offset);
    c.object_reg = static_cast<int32_t>(object_reg);
    c.x_reg = static_cast<int32_t>(x_reg);
    c.z_reg = static_cast<int32_t>(z_reg);
    c.y_reg = static_cast<int32_t>(y_reg);
    c.hysteresis_pixels = static_cast<int32_t>(hysteresis);
    c.queue_reserve = static_cast<int32_t>(reserve);
    if (t.contains("forward_offsets")) {
        three_ints(file, t, "forward_offsets", c.forward_offsets);
        // Sorts a copy, so the configured order survives. [0, 4, 2] sorts to [0, 2, 4] and passes;
        // [0, 2, 2] does not, which also rules out repeated offsets.
        int32_t sorted[3] = {c.forward_offsets[0], c.forward_offsets[1], c.forward_offsets[2]};
        std::sort(sorted, sorted + 3);
        if (sorted[0] != 0 || sorted[1] != 2 || sorted[2] != 4)
            fail(cone_msg(file, "forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)"));
    }
    // The three arrays run in parallel: index q in each describes the same queue.
    three_hex(file, t, "queue_count_addrs", c.queue_count_addrs);
    three_ints(file, t, "queue_capacities", c.queue_capacities);
    three_hex(file, t, "queue_type_masks", c.queue_type_masks);
    uint32_t masks_so_far = 0;
    for (int q = 0; q < 3; ++q) {
        if (c.queue_count_addrs[q] & 1u) fail(cone_msg(file, "queue_count_addrs values must be halfword-aligned"));
        if (c.queue_capacities[q] < 1 || c.queue_capacities[q] > 32767)
            fail(cone_msg(file, "queue_capacities values must be in [1, 32767]"));
        // Strictly smaller, so at least one slot remains outside the reserve. A reserve of 256
        // needs every capacity to be 257 or more. This also relies on the capacity having been
        // checked just above.
        if (c.queue_reserve >= c.queue_capacities[q])
            fail(cone_msg(file, "queue_reserve must be smaller than every queue capacity"));
        // Each mask is tested against the union of the earlier ones, which covers all pairs in one
        // pass. With 0x1, 0x6 and 0x4, the third meets 0x7 and fails. A mask of 0 overlaps nothing
        // and is accepted.
        if (q > 0 && (masks_so_far & c.queue_type_masks[q])) fail(cone_msg(file, "queue_type_masks must not overlap"));
        masks_so_far |= c.queue_type_masks[q];
    }
    // A missing key and an empty array get the same error. The order matters: toml_find is reached
    // only once the key is known to exist.
    if (!t.contains("sites") || toml_find(t, "sites").as_array().empty())
        fail(cone_msg(file, "requires at least one [[...sites]] entry"));
    // Uniqueness is per table, since each reader starts its own set; an address listed here may
    // also appear in another cull table.
    std::unordered_set<uint32_t> used;
    for (const TomlValue& e : entries(t, "sites")) {
        WidescreenAspectConeSite s;
        read_cone_site(file, e, c, used, s);
        c.sites.push_back(s);
    }
}

void read_guard(const std::string& file, const TomlValue& cull, const char* key, uint32_t& out) {
    if (!cull.contains(key)) return;
    const int64_t v = toml_find<int64_t>(cull, key);
    if (v < 0 || v > 256) fail(fmt::format("{}: [widescreen.cull] {} must be in [0, 256]", file, key));
    // The range check has excluded negatives, which would otherwise turn into huge unsigned
    // guards.
    out = static_cast<uint32_t>(v);
}

void read_cull(const std::string& file, const TomlValue& ws, GameConfig& gc) {
    if (!ws.contains("cull")) return;
    const TomlValue cull = toml_find(ws, "cull");
    // Ties each key to the GameConfig vector it fills. These plain address lists differ only in
    // name, so a new one needs just a row here and its member; tables that carry instruction words
    // have their own readers below.
    static constexpr struct {
        const char* key;
        std::vector<uint32_t> GameConfig::*member;
    } k_lists[] = {
        {"bias_sites", &GameConfig::cull_bias_sites},
        {"bias_lower_sites", &GameConfig::cull_bias_lower_sites},
        {"range_sites", &GameConfig::cull_range_sites},
        {"a1_sites", &GameConfig::cull_a1_sites},
        {"screen_x_sites", &GameConfig::cull_screen_x_sites},
        {"slti_sites", &GameConfig::cull_slti_sites},
        {"slti_lower_sites", &GameConfig::cull_slti_lower_sites},
        {"bltz_sites", &GameConfig::cull_bltz_sites},
        {"negsub_sites", &GameConfig::cull_negsub_sites},
        {"vxrange_sites", &GameConfig::cull_vxrange_sites},
        {"depth_sites", &GameConfig::cull_depth_sites},
        {"plane_nx_sites", &GameConfig::cull_plane_nx_sites},
        {"xclip_load_sites", &GameConfig::cull_xclip_load_sites},
        {"nclip_keep_sites", &GameConfig::cull_nclip_keep_sites},
        {"nclip_exact_sites", &GameConfig::cull_nclip_exact_sites},
        {"branch_keep_sites", &GameConfig::cull_branch_keep_sites},
        {"bgez_sites", &GameConfig::cull_bgez_sites},
        {"clip_edge_x_load_sites", &GameConfig::cull_clip_edge_x_load_sites},
    };
    for (const auto& l : k_lists) hex_list(cull, l.key, fmt::format("widescreen.cull.{}", l.key), gc.*l.member);
    if (cull.contains("clip_edge_width")) {
        const int64_t v = toml_find<int64_t>(cull, "clip_edge_width");
        if (v < 1 || v > 1024) fail(fmt::format("{}: [widescreen.cull] clip_edge_width must be 1..1024", file));
        gc.cull_clip_edge_width = static_cast<uint32_t>(v);
    }
    // These readers fill separate fields and keep separate duplicate sets, so their order only
    // decides which error is reported first.
    read_masked_reject(cull, gc);
    read_packed_x(cull, gc);
    read_keep(file, cull, gc);
    read_sxy(file, cull, gc);
    read_scale(file, cull, gc);
    read_angle(file, cull, gc);
    read_aspect_cone(file, cull, gc);
    read_guard(file, cull, "guard_pixels", gc.cull_guard_pixels);
    read_guard(file, cull, "activation_guard_pixels", gc.cull_activation_guard_pixels);
    if (cull.contains("screen_w_imms")) {
        // Emptied only when the key is present: the file's list then replaces the values already
        // there instead of joining them, and without the key those values stand.
        gc.cull_w_imms.clear();
        hex_list(cull, "screen_w_imms", "widescreen.cull.screen_w_imms", gc.cull_w_imms);
    }
    if (cull.contains("screen_h_imms")) {
        gc.cull_h_imms.clear();
        hex_list(cull, "screen_h_imms", "widescreen.cull.screen_h_imms", gc.cull_h_imms);
    }
    opt(cull, "auto_screen_x", gc.auto_screen_x);
    opt(cull, "auto_backdrop", gc.auto_backdrop);
}

void read_bg2d(const TomlValue& ws, GameConfig& gc) {
    if (!ws.contains("bg2d")) return;
    const TomlValue b = toml_find(ws, "bg2d");
    // Both tables share one unnamed struct type. k_hex holds addresses written as hex strings,
    // k_ints holds counts and sizes written as plain integers.
    static constexpr struct {
        const char* key;
        uint32_t GameConfig::*member;
    } k_hex[] = {
        {"count_site", &GameConfig::bg2d_count_site},
        {"startcol_site", &GameConfig::bg2d_startcol_site},
        {"startx_site", &GameConfig::bg2d_startx_site},
        {"stream_left_site", &GameConfig::bg2d_stream_left_site},
        {"stream_right_site", &GameConfig::bg2d_stream_right_site},
        {"bufbase_site", &GameConfig::bg2d_bufbase_site},
        {"cap_site", &GameConfig::bg2d_cap_site},
        {"layer_base", &GameConfig::bg2d_layer_base},
        {"ring_base", &GameConfig::bg2d_ring_base},
        {"map_size_addr", &GameConfig::bg2d_map_size_addr},
        {"layer_stride_addr", &GameConfig::bg2d_layer_stride_addr},
    }, k_ints[] = {
        {"ring_cols", &GameConfig::bg2d_ring_cols},
        {"layer_count", &GameConfig::bg2d_layer_count},
        {"layer_struct_stride", &GameConfig::bg2d_layer_struct_stride},
        {"packet_cap", &GameConfig::bg2d_packet_cap},
    };
    for (const auto& h : k_hex)
        if (auto v = hex_key(b, h.key, fmt::format("widescreen.bg2d.{}", h.key))) gc.*h.member = *v;
    for (const auto& n : k_ints) {
        if (!b.contains(n.key)) continue;
        const int64_t v = toml_find<int64_t>(b, n.key);
        // Zero and negatives are refused before the cast, since -1 would become 4294967295. The
        // upper bound is the largest value a uint32_t holds.
        if (v < 1 || v > 0xFFFFFFFFll) fail(fmt::format("widescreen.bg2d.{} must be a positive 32-bit integer", n.key));
        gc.*n.member = static_cast<uint32_t>(v);
    }
    // A power of two has a single bit set, which the AND removes: 64 & 63 is 0, while 48 & 47 is
    // 32. The check also runs when the key is absent, on the value already held, and a value of 0
    // passes it.
    if (gc.bg2d_ring_cols & (gc.bg2d_ring_cols - 1u)) fail("widescreen.bg2d.ring_cols must be a power of two");
    if (auto v = hex_key(b, "init_func", "widescreen.bg2d.init_func")) gc.bg2d_init_func = *v;
}

}  // namespace

// Reads one off-screen test: a run of ANDs that folds a mask and all vertex registers into one
// register, then a branch on that register. A bit survives only if it is set in the mask and in
// every vertex. For vertices $8, $9, $10 and mask $3 an accepted shape is and $2,$8,$3; and
// $2,$2,$9; and $2,$2,$10; bne $2,$zero. The returned site has passed all checks; any failure
// throws.
WidescreenSxyCullSite parse_sxy_cull_site(const TomlValue& e, const std::string& file,
                                          std::unordered_set<uint32_t>& used) {
    auto err = [&](const std::string& text) { throw sxy_site_error(file, text); };
    WidescreenSxyCullSite s;
    const std::string kind = toml_find<std::string>(e, "kind");
    if (kind != "tri" && kind != "quad") err("kind must be \"tri\" or \"quad\"");
    // The stored kind is the vertex count itself, and it serves below as the required length of
    // the three lists.
    s.kind = kind == "tri" ? 3u : 4u;
    for (const TomlValue& v : toml_find(e, "vertex_regs").as_array()) {
        const int64_t r = v.as_integer();
        // $zero is excluded because ANDing it in would clear the fold whatever the other vertices
        // hold.
        if (r < 1 || r > 31) err(fmt::format("vertex_regs: {} is not a GPR 1..31", r));
        s.vertex_regs.push_back(static_cast<uint32_t>(r));
    }
    for (const auto& t : toml_find<std::vector<std::string>>(e, "fold_addresses"))
        s.fold_addresses.push_back(parse_hex(t, "widescreen.cull.sxy.fold_addresses"));
    for (const auto& t : toml_find<std::vector<std::string>>(e, "fold_expected"))
        s.fold_expected.push_back(parse_hex(t, "widescreen.cull.sxy.fold_expected"));
    s.consumer_address = hex_of(e, "consumer_address", "widescreen.cull.sxy.consumer_address");
    s.consumer_expected = hex_of(e, "consumer_expected", "widescreen.cull.sxy.consumer_expected");
    const size_t n = s.kind;
    // This must come before any indexing: the code below reads element 0 and loops to n without
    // further size checks.
    if (s.vertex_regs.size() != n || s.fold_addresses.size() != n || s.fold_expected.size() != n)
        err(fmt::format("{} needs exactly {} vertex_regs, fold_addresses and fold_expected", kind, n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (s.vertex_regs[i] == s.vertex_regs[j]) err("vertex_regs must be distinct");

    const uint32_t first = s.fold_addresses[0];
    // Runs one step past the ANDs on purpose: the pass with i == n applies the same alignment,
    // segment, order and reuse checks to the consumer branch.
    for (size_t i = 0; i <= n; ++i) {
        const uint32_t a = i < n ? s.fold_addresses[i] : s.consumer_address;
        // The XOR reaches 0x20000000 exactly when the top three bits differ. 0x80012340 against
        // 0xA0012340 is refused, even though both reach the same physical word.
        if ((a & 3u) || (a ^ first) >= 0x20000000u)
            err(fmt::format("0x{:08X} must be word-aligned and in the segment of the first AND", a));
        if (i > 0) {
            // Addresses must strictly increase. For the consumer, i - 1 is the last AND, so the
            // branch has to come after the whole fold.
            const uint32_t prev = s.fold_addresses[i - 1];
            if (a <= prev) err(fmt::format("0x{:08X} must follow 0x{:08X}", a, prev));
        }
        if (!used.insert(a & k_phys_word_mask).second)
            err(fmt::format("address 0x{:08X} is already used by another sxy site", a));
    }
    // 60 bytes between the first and last AND is 15 steps, or 16 instructions counting both ends.
    // The unsigned subtractions here cannot wrap because the loop above proved ascending order.
    if (s.fold_addresses[n - 1] - first > 60) err("the AND fold spans more than 16 instructions");
    if (s.consumer_address - s.fold_addresses[n - 1] > 16)
        err("consumer_address must be within 4 instructions of the last AND");
    // The first AND's destination defines the fold register, and the remaining ANDs and the branch
    // are held to it.
    const uint32_t fold = rd_of(s.fold_expected[0]);
    if (fold == 0) err("the AND fold must not write $zero");
    for (size_t i = 0; i < n; ++i) {
        const uint32_t w = s.fold_expected[i], v = s.vertex_regs[i];
        if ((w & 0xFC0007FFu) != 0x24u || rd_of(w) != fold)
            err(fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND", w));
        // The first AND overwrites the fold register, so a vertex kept there would be lost before
        // its own turn.
        if (v == fold) err(fmt::format("vertex register {} is the fold register", v));
        uint32_t other = 0;
        // AND is commutative, so the vertex may sit in either source field; other receives the
        // opposite one. If both fields name the vertex, other equals it and the checks below
        // refuse the word.
        if (rs_of(w) == v)
            other = rt_of(w);
        else if (rt_of(w) == v)
            other = rs_of(w);
        else
            err(fmt::format("fold_expected 0x{:08X} does not read vertex register {}", w, v));
        if (i == 0) {
            const bool is_vertex = std::find(s.vertex_regs.begin(), s.vertex_regs.end(), other) != s.vertex_regs.end();
            // The first AND has to bring in the mask. $zero would clear the fold at once, another
            // vertex would leave no mask in the chain, and the fold register would mean the AND
            // destroys its own mask input.
            if (other == 0 || other == fold || is_vertex)
                err(fmt::format("first AND 0x{:08X} must combine vertex register {} with a separate mask register", w,
                                v));
        } else if (other != fold) {
            // An AND that did not read the fold register would overwrite it and drop the vertices
            // gathered so far.
            err(fmt::format("fold_expected 0x{:08X} must combine vertex register {} with the fold register {}", w, v,
                            fold));
        }
    }
    const uint32_t k = s.consumer_expected;
    // One unsigned compare covers 0x10000000 to 0x17FFFFFF, which is opcodes 4 and 5. Smaller
    // words wrap to large values and fail.
    const bool branch = k - 0x10000000u < 0x08000000u;  // BEQ or BNE
    // Either operand order is accepted, since BEQ and BNE are symmetric. 0x14400000 has rs 2 and
    // rt 0, so it passes when the fold register is $2.
    const bool against_zero = (rs_of(k) == fold && rt_of(k) == 0) || (rs_of(k) == 0 && rt_of(k) == fold);
    if (!branch || !against_zero)
        err(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register {} against $zero", k, fold));
    return s;
}

namespace game_config_steps {

// Without a [widescreen] table the config is left untouched. Otherwise the nested tables are read
// one after another, each optional, and the first bad value ends the whole read with an exception.
void read_widescreen(const std::string& file, const TomlValue& doc, GameConfig& gc) {
    if (!doc.contains("widescreen")) return;
    const TomlValue ws = toml_find(doc, "widescreen");
    read_widescreen_keys(file, ws, gc);
    read_cull(file, ws, gc);
    read_bg2d(ws, gc);
    if (ws.contains("backdrop")) {
        const TomlValue b = toml_find(ws, "backdrop");
        hex_list(b, "x_sites", "widescreen.backdrop.x_sites", gc.backdrop_x_sites);
        hex_list(b, "unsquash_funcs", "widescreen.backdrop.unsquash_funcs", gc.backdrop_unsquash_funcs);
    }
    if (ws.contains("dome"))
        hex_list(toml_find(ws, "dome"), "call_sites", "widescreen.dome.call_sites", gc.dome_call_sites);
}

}  // namespace game_config_steps

}  // namespace Kelvane
