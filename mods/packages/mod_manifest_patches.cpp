// manifest.toml: guarded byte patches of the executable and the disc, with
// literal, option-valued and sparse replacements.
#include "mods/packages/mod_manifest_reader.h"
#include "mods/packages/mod_values.h"

namespace Kelvane::manifest {

namespace {

// Sizes of one disc sector as check_bounds divides by them: 2352 bytes for disc_raw offsets, 2048
// for disc_user offsets.
constexpr int64_t k_raw_sector_bytes = 2352;
constexpr int64_t k_user_sector_bytes = 2048;
// Two to the power of 32, used in check_bounds both as the end of the guest address space and as
// the limit for a sector index.
constexpr int64_t k_guest_space = int64_t{1} << 32;
// MIPS primary opcodes, compared with the top six bits of an instruction word.
constexpr uint32_t k_op_lui = 15;
constexpr uint32_t k_op_ori = 13;

// A byte range inside a patch's guard.
struct RelativeRange {
    int64_t offset = 0;
    int64_t length = 0;
};

// Reads four bytes in little-endian order, so 34 12 02 3C gives 0x3C021234. The caller must make
// sure that at + 3 is inside the vector. Each byte is widened to uint32_t first, because a plain
// uint8_t would be promoted to signed int before the shift by 24.
uint32_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// LUI R, hi ; ORI R, R, lo with R not zero: one 32-bit constant into R.
bool linked_lui_ori(const std::vector<uint8_t>& guard, size_t at) {
    // The size test comes first because guard.size() - 8 is unsigned and would wrap for a shorter
    // guard.
    if (guard.size() < 8 || at > guard.size() - 8) return false;
    const uint32_t lui = word_at(guard, at);
    const uint32_t ori = word_at(guard, at + 4);
    const uint32_t reg = lui >> 16 & 31;
    // LUI must have a zero source field, and ORI must read and write the register that LUI loaded.
    // 0x3C021234 followed by 0x34425678 passes: the opcodes are 15 and 13, and both words name
    // register 2.
    return lui >> 26 == k_op_lui && (lui >> 21 & 31) == 0 && reg != 0 && ori >> 26 == k_op_ori &&
           (ori >> 21 & 31) == reg && (ori >> 16 & 31) == reg;
}

// Every value the option can take, plus the addend, fits the encoding.
bool range_fits(const ModOption& option, int64_t addend, ModValueEncoding encoding) {
    int64_t low = 0, high = 0;
    // The addend comes from the manifest and may be any 64-bit number, so an overflowing sum
    // counts as not fitting. Testing the two ends covers the values between them: a range of 0 to
    // 250 with addend 10 reaches 260, which is more than one byte holds.
    if (__builtin_add_overflow(option.min, addend, &low) || __builtin_add_overflow(option.max, addend, &high))
        return false;
    return low >= 0 && high <= mod_encoding_max(encoding);
}

// The caller must have rejected a negative offset. The width is compared with the remaining space
// instead of adding it to the offset, which could overflow. With an 8-byte guard, offset 6 and
// width 4 fail because only 2 bytes remain.
bool fits_in_guard(int64_t offset, int64_t width, size_t guard) {
    const auto length = static_cast<int64_t>(guard);
    return offset <= length && width <= length - offset;
}

// Relies on feature, target, offset and expected already being set in p, as read_patches does
// before the call.
void read_replace_from(Reader& r, const TomlValue& entry, ModPatch& p) {
    r.gate(2, "replace_from requires format_version 2");
    const TomlValue t = toml_find(entry, "replace_from");
    only_keys(t, {"option", "encoding", "offset", "addend", "omit_when_default"}, "replace_from has unknown field: ");
    p.from_option = required<std::string>(t, "option");
    const std::string encoding = required<std::string>(t, "encoding");
    // An offset that is absent or not an integer becomes 0, by the rule of lenient; option and
    // encoding throw instead.
    p.from_offset = lenient<int64_t>(t, "offset", 0);
    if (p.from_offset < 0) fail("replace_from offset must not be negative");
    p.from_addend = lenient<int64_t>(t, "addend", 0);
    p.omit_when_default = lenient<bool>(t, "omit_when_default", false);
    if (!parse_value_encoding(encoding, p.from_encoding)) fail("replace_from encoding is unsupported");
    const bool mips = p.from_encoding == ModValueEncoding::mips_lui_ori_u32;
    if (mips || p.omit_when_default)
        r.gate(3, "typed MIPS encodings and omit_when_default require format_version 3");
    // Looks in the options already stored in the package, so they have to be read before the
    // patches.
    const ModOption* o = integer_option(r.package, p.feature, p.from_option);
    if (!o) fail("replace_from must reference a same-feature integer option");
    if (!fits_in_guard(p.from_offset, mod_encoding_width(p.from_encoding), p.expected.size()))
        fail("replace_from value exceeds expected byte range");
    if (!range_fits(*o, p.from_addend, p.from_encoding)) fail("replace_from option range/addend does not fit encoding");
    if (!mips) return;
    // The typed pair must be the whole guard here, whereas a sparse field may point at a pair
    // inside a longer one. The size test also has to pass before the guard is decoded below.
    if (p.target != ModPatchTarget::main_exe || p.expected.size() != 8 || p.from_offset != 0 || p.from_addend != 0 ||
        p.offset % 4 != 0)
        fail("typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero "
             "without an addend");
    if (!linked_lui_ori(p.expected, 0)) fail("typed MIPS encoding guard is not a linked LUI/ORI register pair");
}

ModPatchField read_field(Reader& r, const TomlValue& entry, const ModPatch& p) {
    (void)entry.as_table();
    only_keys(entry, {"offset", "option", "encoding", "addend", "replace"}, "sparse patch field has unknown field: ");
    ModPatchField f;
    f.offset = lenient<int64_t>(entry, "offset", 0);
    if (f.offset < 0) fail("sparse patch field offset must not be negative");
    const bool has_option = has(entry, "option"), has_replace = has(entry, "replace");
    const bool has_encoding = has(entry, "encoding"), has_addend = has(entry, "addend");
    constexpr const char* k_one_kind = "sparse patch field requires exactly one of literal replace or option encoding";
    // With an option, a literal replace is refused. Without one, this refuses a replace that comes
    // with encoding or addend, and an entry with none of these keys. Encoding or addend alone gets
    // past this line and fails in the dynamic branch below with a more precise message.
    if (has_option ? has_replace : has_replace == (has_encoding || has_addend)) fail(k_one_kind);
    int64_t width = 0;
    if (has_replace) {
        if (!parse_hex_bytes(required<std::string>(entry, "replace"), f.replace) || f.replace.empty())
            fail("sparse patch literal field must be non-empty hex");
        width = static_cast<int64_t>(f.replace.size());
    } else {
        if (!has_option || !has_encoding) fail("sparse dynamic field requires option and encoding");
        f.option = required<std::string>(entry, "option");
        if (!parse_value_encoding(required<std::string>(entry, "encoding"), f.encoding))
            fail("sparse dynamic field encoding is unsupported");
        f.addend = lenient<int64_t>(entry, "addend", 0);
        const ModOption* o = integer_option(r.package, p.feature, f.option);
        if (!o) fail("sparse dynamic field must reference a same-feature integer option");
        if (!range_fits(*o, f.addend, f.encoding)) fail("sparse dynamic field option range/addend does not fit encoding");
        if (f.encoding == ModValueEncoding::mips_lui_ori_u32) {
            // Unsigned: the sum wraps, but modulo 4 it stays exact.
            const uint64_t at = static_cast<uint64_t>(p.offset) + static_cast<uint64_t>(f.offset);
            // Alignment is tested on the sum, so a patch at 0x80010002 may hold a pair at field
            // offset 2. The fit test for 8 bytes must stay ahead of linked_lui_ori, so that the
            // offset is known to lie inside the guard.
            if (f.addend != 0 || p.target != ModPatchTarget::main_exe || at % 4 != 0 ||
                !fits_in_guard(f.offset, 8, p.expected.size()) ||
                !linked_lui_ori(p.expected, static_cast<size_t>(f.offset)))
                fail("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
        }
        width = mod_encoding_width(f.encoding);
    }
    if (!fits_in_guard(f.offset, width, p.expected.size())) fail("sparse patch field exceeds expected guard");
    return f;
}

void read_fields(Reader& r, const TomlValue& entry, ModPatch& p) {
    r.gate(4, "sparse patch fields require format_version 4");
    const TomlArray& entries = toml_find(entry, "fields").as_array();
    if (entries.empty()) fail("sparse patch fields must not be empty");
    // Guard bytes claimed by the fields read so far; each new field is compared with them before
    // its own ranges are added.
    std::vector<RelativeRange> used;
    for (const TomlValue& e : entries) {
        ModPatchField f = read_field(r, e, p);
        // A MIPS field owns only the two 16-bit immediates of its pair.
        std::vector<RelativeRange> ranges;
        // An empty replace marks a dynamic field, since read_field refuses empty literals. In
        // little-endian code the immediate is the first two bytes of each instruction, so a pair
        // at offset 8 claims bytes 8-9 and 12-13, and another field may still use 10-11.
        if (f.replace.empty() && f.encoding == ModValueEncoding::mips_lui_ori_u32)
            ranges = {{f.offset, 2}, {f.offset + 4, 2}};
        else
            ranges = {{f.offset, f.replace.empty() ? mod_encoding_width(f.encoding)
                                                   : static_cast<int64_t>(f.replace.size())}};
        // The ranges are half-open, so neighbours may touch: offset 0 length 2 and offset 2 length
        // 2 do not overlap.
        for (const RelativeRange& a : ranges)
            for (const RelativeRange& b : used)
                if (a.offset < b.offset + b.length && b.offset < a.offset + a.length) fail("sparse patch fields overlap");
        used.insert(used.end(), ranges.begin(), ranges.end());
        p.fields.push_back(std::move(f));
    }
}

void check_bounds(const ModPatch& p) {
    const auto length = static_cast<int64_t>(p.expected.size());
    if (p.target == ModPatchTarget::main_exe) {
        // Subtracting from the limit avoids an overflowing sum. At address 0xFFFFFFFC a 4-byte
        // guard just fits and an 8-byte guard fails.
        if (p.offset >= k_guest_space || length > k_guest_space - p.offset)
            fail("main_exe patch exceeds 32-bit guest address space");
        return;
    }
    const int64_t sector = p.target == ModPatchTarget::disc_raw ? k_raw_sector_bytes : k_user_sector_bytes;
    // The guard must end in the sector where it starts, which also limits it to one sector in
    // length. A raw offset of 2350 with 4 bytes reaches 2354 and fails.
    if (p.offset % sector + length > sector) fail("disc patch may not cross a sector boundary");
    if (p.offset / sector >= k_guest_space) fail("disc patch LBA exceeds runtime index range");
}

void read_when_integer(Reader& r, const TomlValue& entry, ModPatch& p) {
    r.gate(4, "when_integer requires format_version 4");
    const TomlValue t = toml_find(entry, "when_integer");
    only_keys(t, {"option", "op", "value"}, "when_integer has unknown field: ");
    p.has_when_integer = true;
    p.when_integer_option = required<std::string>(t, "option");
    const std::string op = required<std::string>(t, "op");
    // The position in this table is cast straight to ModIntegerPredicateOp, so both must keep the
    // same order: "ge" is found at 5, the value of ge.
    static constexpr const char* k_ops[] = {"eq", "ne", "lt", "le", "gt", "ge"};
    int index = -1;
    for (int i = 0; i < 6; ++i)
        if (op == k_ops[i]) index = i;
    if (index < 0) fail("when_integer op must be eq, ne, lt, le, gt, or ge");
    p.when_integer_op = static_cast<ModIntegerPredicateOp>(index);
    p.when_integer_value = required<int64_t>(t, "value");
    const ModOption* o = integer_option(r.package, p.feature, p.when_integer_option);
    if (!o) fail("when_integer must reference a same-feature integer option");
    if (p.when_integer_value < o->min || p.when_integer_value > o->max) fail("when_integer value is outside option bounds");
    // Ordering comparisons need only a value within the bounds. Equality and inequality also need
    // one that the option accepts, because otherwise the result would be the same for each valid
    // choice.
    const bool equality = p.when_integer_op == ModIntegerPredicateOp::eq || p.when_integer_op == ModIntegerPredicateOp::ne;
    if (equality && !valid_option_value(*o, std::to_string(p.when_integer_value)))
        fail("when_integer equality value is not selectable");
}

}  // namespace

// Needs format_version, features and options in the package beforehand, since gates and lookups
// use them. An entry is appended only after its checks pass; a failure throws and leaves the
// earlier patches in the package.
void read_patches(Reader& r) {
    ModPackage& pkg = r.package;
    int64_t index = 0;
    for (const TomlValue& entry : tables(r.root, "patch")) {
        ModPatch p;
        p.feature = r.entry_feature(entry);
        if (!find_feature(pkg.features, p.feature)) fail("patch references unknown feature");
        const std::string target = required<std::string>(entry, "target");
        if (target == "main_exe") {
            p.target = ModPatchTarget::main_exe;
            p.offset = required<int64_t>(entry, "address");
            if (p.offset < 0) fail("patch address is negative");
        } else if (target == "disc_raw" || target == "disc" || target == "disc_user") {
            // "disc" is accepted as another spelling of disc_raw.
            p.target = target == "disc_user" ? ModPatchTarget::disc_user : ModPatchTarget::disc_raw;
            p.offset = required<int64_t>(entry, "offset");
            if (p.offset < 0) fail("patch offset is negative");
        } else {
            fail("patch target must be main_exe, disc_raw, or disc_user");
        }
        if (!parse_hex_bytes(required<std::string>(entry, "expected"), p.expected) || p.expected.empty())
            fail("patch expected must be non-empty hex");
        const bool literal = has(entry, "replace"), valued = has(entry, "replace_from"),
                   sparse = has(entry, "fields");
        // Exactly one replacement form is allowed, which lets the last branch below assume that
        // fields is present.
        if (int{literal} + int{valued} + int{sparse} != 1)
            fail("patch requires exactly one of replace, replace_from, or fields");
        if (literal) {
            // The length must equal that of expected, which is already known to be non-empty, so
            // an empty replace fails here too.
            if (!parse_hex_bytes(required<std::string>(entry, "replace"), p.replace) ||
                p.replace.size() != p.expected.size())
                fail("patch expected/replace must be equal-length non-empty hex");
        } else if (valued) {
            read_replace_from(r, entry, p);
        } else {
            read_fields(r, entry, p);
        }
        check_bounds(p);
        // Without an integer order key, a patch takes its position in the manifest, counted from
        // 0. Explicit values are not checked for duplicates.
        p.order = lenient<int64_t>(entry, "order", index);
        p.conditions = read_conditions(entry, pkg.options, p.feature, "patch");
        if (!p.conditions.empty()) {
            // The map is sorted by option id, so this pair is the condition with the lowest id,
            // not the first one written. Further conditions are found only in p.conditions.
            p.when_option = p.conditions.begin()->first;
            p.when_value = p.conditions.begin()->second;
        }
        if (has(entry, "when_integer")) read_when_integer(r, entry, p);
        pkg.patches.push_back(std::move(p));
        ++index;
    }
}

}  // namespace Kelvane::manifest
