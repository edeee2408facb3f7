// Patch compilation: the patches an effective selection switches on, in
// their order, with option values encoded into bytes under their guards.
#include <algorithm>
#include <limits>

#include "mods/packages/mod_values.h"
#include "mods/plan/mod_plan.h"
#include "mods/plan/mod_selection_rules.h"

namespace Kelvane {

namespace {

// Tests against the limit minus the addend, which can't overflow itself, because signed overflow
// would be undefined. With an addend of 5, values above the maximum minus 5 are refused. On
// failure out is left as it was.
bool add_without_overflow(int64_t value, int64_t addend, int64_t& out) {
    if (addend > 0 && value > std::numeric_limits<int64_t>::max() - addend) return false;
    if (addend < 0 && value < std::numeric_limits<int64_t>::min() - addend) return false;
    out = value + addend;
    return true;
}

// The option's text plus its addend, within the encoding's range.
bool encoded_value(const std::string& text, int64_t addend, ModValueEncoding encoding, uint64_t& out) {
    int64_t value = 0, sum = 0;
    if (!parse_canonical_int64(text, value) || !add_without_overflow(value, addend, sum)) return false;
    // A negative sum is refused, not wrapped. With an encoding maximum of 255, text 250 with
    // addend 5 gives 255 and passes, while addend 10 gives 260 and fails.
    if (sum < 0 || sum > mod_encoding_max(encoding)) return false;
    out = static_cast<uint64_t>(sum);
    return true;
}

// Writes the low byte first, so 0x1234 with width 2 is stored as 34 12. There is no bounds check
// here: callers must make sure that offset plus width fits the buffer.
void put_le(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[offset + static_cast<uint64_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A patch without this predicate passes. Option text that isn't a canonical integer fails the
// predicate for every operator, even ne, and adds no error.
bool when_integer_holds(const ModPackage& package, const ModSelection& selection, const ModPatch& patch) {
    if (!patch.has_when_integer) return true;
    int64_t v = 0;
    if (!parse_canonical_int64(effective_option_value(package, selection, patch.feature, patch.when_integer_option),
                               v))
        return false;
    const int64_t c = patch.when_integer_value;
    switch (patch.when_integer_op) {
    case ModIntegerPredicateOp::eq: return v == c;
    case ModIntegerPredicateOp::ne: return v != c;
    case ModIntegerPredicateOp::lt: return v < c;
    case ModIntegerPredicateOp::le: return v <= c;
    case ModIntegerPredicateOp::gt: return v > c;
    case ModIntegerPredicateOp::ge: return v >= c;
    }
    // Reached only when the operator is none of the listed values, in which case the patch is not
    // applied.
    return false;
}

std::string encode_failure(const ModPackage& package, const ModPatch& patch, const char* what,
                           const std::string& option) {
    return package.id + "/" + patch.feature + ": could not encode " + what + " option " + option;
}

// The whole-range form fed from one option; false when the patch emits nothing.
bool replace_from(const ModPackage& package, const ModSelection& selection, const ModPatch& patch,
                  ModResolution::Write& w, ModResolution& plan) {
    const std::string text = effective_option_value(package, selection, patch.feature, patch.from_option);
    const ModOption* option = find_option(package.options, patch.feature, patch.from_option);
    // This comes before encoding, so a default left in place emits nothing and can't cause an
    // encoding error.
    if (patch.omit_when_default && option && text == option->default_value) return false;
    uint64_t value = 0;
    const bool mips = patch.from_encoding == ModValueEncoding::mips_lui_ori_u32;
    // The MIPS form has fixed byte positions and uses neither this width nor from_offset.
    const int width = mips ? 0 : static_cast<int>(mod_encoding_width(patch.from_encoding));
    const uint64_t offset = static_cast<uint64_t>(patch.from_offset);
    // The reader keeps values inside the guard; a record built elsewhere must not write past it.
    const bool fits = mips ? w.expected.size() >= 6
                           : offset <= w.expected.size() && w.expected.size() - offset >= static_cast<uint64_t>(width);
    // The fit is tested first. A guard that is too short and a value out of range end in the same
    // error line, and the patch emits nothing.
    if (!fits || !encoded_value(text, patch.from_addend, patch.from_encoding, value)) {
        plan.errors.push_back(encode_failure(package, patch, "replace_from", patch.from_option));
        return false;
    }
    // Starting from the expected bytes keeps everything outside the encoded value unchanged, and
    // makes the replacement as long as the guard.
    w.replacement = w.expected;
    if (mips) {
        // The value is split over the immediates of two little-endian instructions, LUI then ORI.
        // For 0x80123456, bytes 0 and 1 become 12 80 and bytes 4 and 5 become 56 34, while bytes
        // 2, 3, 6 and 7 keep their opcode and register bits. ORI zero-extends its immediate, so
        // the upper half needs no carry correction.
        w.replacement[0] = static_cast<uint8_t>(value >> 16);
        w.replacement[1] = static_cast<uint8_t>(value >> 24);
        w.replacement[4] = static_cast<uint8_t>(value);
        w.replacement[5] = static_cast<uint8_t>(value >> 8);
    } else {
        put_le(w.replacement, offset, value, width);
    }
    // A replacement equal to the guard is normally dropped. With omit_when_default it is kept, so
    // the guard still takes part in the plan's checks even though no byte changes.
    return w.replacement != w.expected || patch.omit_when_default;
}

// The sparse form; false when the patch emits nothing.
bool sparse_fields(const ModPackage& package, const ModSelection& selection, const ModPatch& patch,
                   ModResolution::Write& w, ModResolution& plan) {
    // Fields are gathered here first, so an encoding error part way through abandons the whole
    // patch and leaves w.fields empty.
    std::vector<ModResolution::Write::Field> candidates;
    for (const ModPatchField& field : patch.fields) {
        const uint64_t offset = static_cast<uint64_t>(field.offset);
        // Literal bytes take precedence: a field that has them doesn't look at its option or
        // encoding.
        if (!field.replace.empty()) {
            candidates.push_back({offset, field.replace});
            continue;
        }
        const std::string text = effective_option_value(package, selection, patch.feature, field.option);
        const bool mips = field.encoding == ModValueEncoding::mips_lui_ori_u32;
        // Six bytes reach from the LUI immediate to the end of the ORI immediate, including the
        // two opcode bytes between them.
        const uint64_t span = mips ? 6 : static_cast<uint64_t>(mod_encoding_width(field.encoding));
        uint64_t value = 0;
        // Subtracting only after the offset test avoids unsigned wraparound. A negative field
        // offset has become huge by the cast and fails here too.
        if (offset > w.expected.size() || w.expected.size() - offset < span ||
            !encoded_value(text, field.addend, field.encoding, value)) {
            plan.errors.push_back(encode_failure(package, patch, "sparse field", field.option));
            return false;
        }
        if (mips) {
            // Two separate fields leave the bytes between the immediates out of the write. At
            // offset 8, 0x80123456 gives 12 80 at 8 and 56 34 at 12.
            candidates.push_back({offset, {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}});
            candidates.push_back({offset + 4, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}});
        } else {
            std::vector<uint8_t> bytes(span);
            put_le(bytes, 0, value, static_cast<int>(span));
            candidates.push_back({offset, std::move(bytes)});
        }
    }
    for (ModResolution::Write::Field& c : candidates) {
        // The comparison may read expected only where the candidate lies wholly inside it.
        const bool inside = c.offset <= w.expected.size() && w.expected.size() - c.offset >= c.bytes.size();
        if (inside && std::equal(c.bytes.begin(), c.bytes.end(), w.expected.begin() + static_cast<ptrdiff_t>(c.offset)))
            continue;
        w.fields.push_back(std::move(c));
    }
    // When each candidate matches what the guard already holds, nothing is left to write and the
    // patch disappears from the plan without an error.
    if (w.fields.empty()) return false;
    // apply_main_write stores fields in this order. The stable sort keeps fields with equal
    // offsets in their listed sequence, so the later one lands last.
    std::stable_sort(w.fields.begin(), w.fields.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return true;
}

}  // namespace

// Disabled or unmatched patches are dropped silently, the rest are sorted, and each is then turned
// into at most one write. A patch that can't be encoded adds an error, and the loop goes on with
// the next one.
void compile_package_patches(const ModPackage& package, const ModSelection& selection, ModResolution& plan) {
    // Only the first feature is examined for the legacy flag. The discs' conditions are then
    // evaluated under the feature name legacy, since a derived disc is given no feature of its own
    // here.
    if (!package.features.empty() && package.features[0].legacy && selection.enabled)
        for (const ModDerivedDisc& d : package.derived_discs)
            if (conditions_match(package, selection, "legacy", d.conditions))
                plan.derived_discs.push_back({d.kind, d.patch, d.patch_sha256, static_cast<uint64_t>(d.output_size),
                                              d.output_sha256, package.id});

    std::vector<const ModPatch*> selected;
    for (const ModPatch& patch : package.patches) {
        const ModFeature* f = find_feature(package.features, patch.feature);
        if (!f || !feature_effectively_enabled(*f, selection)) continue;
        if (!conditions_match(package, selection, patch.feature, patch.conditions)) continue;
        if (!when_integer_holds(package, selection, patch)) continue;
        selected.push_back(&patch);
    }
    // Patches with equal order keep their sequence from the package, which makes the order of
    // plan.writes repeatable.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const ModPatch* a, const ModPatch* b) { return a->order < b->order; });

    for (const ModPatch* patch : selected) {
        ModResolution::Write w;
        w.target = patch->target;
        w.address = static_cast<uint64_t>(patch->offset);
        // The guard must be filled in before the helpers run, because both check bounds against it
        // and compare their results with it.
        w.expected = patch->expected;
        w.package = package.id;
        w.feature = patch->feature;
        bool emit = true;
        // The three forms are tried in a fixed precedence: sparse fields, then a single option,
        // then literal bytes. The literal form is emitted without comparing it with the guard.
        if (!patch->fields.empty())
            emit = sparse_fields(package, selection, *patch, w, plan);
        else if (!patch->from_option.empty())
            emit = replace_from(package, selection, *patch, w, plan);
        else
            w.replacement = patch->replace;
        if (emit) plan.writes.push_back(std::move(w));
    }
}

}  // namespace Kelvane
