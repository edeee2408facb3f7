// One version of one mod package as its manifest describes it: plain value
// records that refer to each other by id text only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Kelvane {

enum class ModChannel : int32_t { stable = 0, experimental = 1, developer = 2 };
enum class ModPackageOrigin : int32_t { bundled = 0, installed = 1 };
// Decides how a patch offset is read: as a guest address for main_exe, or as a disc position in
// sectors of 2352 bytes for disc_raw and 2048 for disc_user.
enum class ModPatchTarget : int32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };
// The MIPS form spreads a 32-bit value over the immediates of a LUI/ORI pair: 0x12345678 becomes
// 0x1234 and 0x5678. ORI zero-extends its immediate, so the upper half needs no carry correction.
enum class ModValueEncoding : int32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };
// The manifest reader casts a table index to this type, so reordering or inserting values here
// means changing its list of operator names as well.
enum class ModIntegerPredicateOp : int32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };
enum class ModOptionType : int32_t { boolean = 0, choice = 1, integer = 2 };
enum class ModConstraintKind : int32_t { ordered_integer = 0, requires_feature = 1 };
enum class ModOrderDirection : int32_t { nondecreasing = 0, nonincreasing = 1 };

// Option id -> value text, in byte order of the option id.
using ModConditionMap = std::map<std::string, std::string>;

struct SemanticVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
    std::string prerelease;
    // False until something sets it, so a default-constructed version does not pass for a real
    // 0.0.0.
    bool valid = false;
};

struct ModAuthorLink {
    std::string name;
    std::string url;
};

struct ModTarget {
    std::string game_id;      // "*" = any game
    std::string exe_sha256;   // empty = any executable
    std::string disc_sha256;  // empty = any disc
};

struct ModRequirement {
    std::string id;
    std::string version = "*";
};

struct ModFeature {
    std::string id;
    std::string name;
    std::string author;
    std::string description;
    std::string group = "General";
    ModChannel channel = ModChannel::stable;
    bool default_enabled = false;
    bool hidden = false;
    bool legacy = false;
    bool quick = false;
    bool host_only = false;
    bool vsync_off = false;
};

struct ModChoice {
    std::string value;
    std::string label;
};

struct ModOption {
    // Patches look an option up by feature and id together, and may only refer to options of their
    // own feature.
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group = "General";
    ModOptionType type = ModOptionType::boolean;
    std::string default_value;
    // Both bounds are inclusive for integer options: a when_integer value equal to min or max is
    // accepted. Patch encodings are checked against this whole range, so widening it can make a
    // manifest fail to load.
    int64_t min = 0;
    int64_t max = 0;
    int64_t step = 1;
    std::vector<ModChoice> choices;
    std::string disabled_by;
};

struct ModConstraint {
    std::string feature;
    ModConstraintKind kind = ModConstraintKind::ordered_integer;
    ModOrderDirection direction = ModOrderDirection::nondecreasing;
    std::vector<std::string> options;
    std::string requires_feature;
    std::string requires_option;
    std::string requires_value;
};

struct ModFeatureRequirement {
    std::string feature;
    std::string package;
    std::string version = "*";
    std::string requires_feature;
    ModConditionMap conditions;
};

// One replacement inside the guard of a sparse patch. The manifest reader fills either replace or
// the option group, and refuses fields whose written bytes overlap.
struct ModPatchField {
    // Counted from the start of the patch's expected bytes, not from the start of the executable
    // or disc.
    int64_t offset = 0;
    std::vector<uint8_t> replace;  // literal field when not empty
    std::string option;            // dynamic field when not empty
    // Has meaning only for a dynamic field; a literal one keeps the default u8, so test replace or
    // option first.
    ModValueEncoding encoding = ModValueEncoding::u8;
    int64_t addend = 0;
};

// The manifest reader fills exactly one of replace, from_option and fields; the other two stay
// empty and so tell which form the patch has.
struct ModPatch {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::main_exe;
    // The 64-bit type keeps addresses from 0x80000000 upward positive, so a negative number can be
    // refused as an error.
    int64_t offset = 0;  // guest address for main_exe
    // The guard bytes. They are never empty after reading, and their length bounds the replacement
    // in each of the three forms.
    std::vector<uint8_t> expected;
    std::vector<uint8_t> replace;
    std::string from_option;
    ModValueEncoding from_encoding = ModValueEncoding::u8;
    // Position of the encoded value within expected; it is 0 for the MIPS form, which has to cover
    // the entire guard.
    int64_t from_offset = 0;
    // Added to the option's value before encoding: an option range of 1 to 4 with addend -1 gives
    // 0 to 3. The reader refuses a sum below zero or above what the encoding holds.
    int64_t from_addend = 0;
    bool omit_when_default = false;
    // Repeats the first entry of conditions in id order and is empty when there are none. Code
    // that needs the full set must use conditions.
    std::string when_option;
    std::string when_value;
    ModConditionMap conditions;
    // Check this before the three members below, since their defaults would otherwise read as a
    // comparison with 0.
    bool has_when_integer = false;
    std::string when_integer_option;
    ModIntegerPredicateOp when_integer_op = ModIntegerPredicateOp::eq;
    int64_t when_integer_value = 0;
    std::vector<ModPatchField> fields;
    int64_t order = 0;
};

struct ModOverlay {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::disc_raw;
    int64_t offset = 0;
    std::filesystem::path file;
    std::string resource;
    int64_t resource_offset = 0;
    std::string sha256;
    std::string expected_sha256;
    int64_t size = 0;
    ModConditionMap conditions;
    bool has_when_feature = false;
    std::string when_package;
    std::string when_feature;
    bool when_enabled = true;
    int64_t order = 0;
};

struct ModPlugin {
    std::string feature;
    std::string id;
    ModConditionMap conditions;
    int64_t order = 0;
    // Netplay role; at most one is set, none = no declared role.
    bool netplay_local_view = false;
    bool netplay_input = false;
    bool netplay_host_output = false;
    bool netplay_host_only = false;
};

struct ModResource {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string file_patterns;
    std::string file_description;
    std::string texture_game_id;
    std::string format = "file";
    bool required = false;
    int64_t size = 0;  // verified media when not 0
    std::string sha256;
    std::string shared_source;
    bool input_only = false;
    bool hidden = false;
    std::string default_path;
};

struct ModDerivedDisc {
    std::string kind = "vcdiff";
    std::filesystem::path patch;
    std::string patch_sha256;
    int64_t output_size = 0;
    std::string output_sha256;
    std::string when_option;
    std::string when_value;
    ModConditionMap conditions;
};

struct ModPackage {
    // Gates compare against this number: replace_from needs 2, the MIPS encoding and
    // omit_when_default in it need 3, and sparse fields and when_integer need 4. The default 0
    // passes none of them.
    int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::vector<ModAuthorLink> author_links;
    std::string description;
    std::string license;
    std::string source_name;
    std::string source_url;
    std::string resolver = "declarative";
    std::string prepare;
    std::string save_compatibility = "shared";
    ModChannel channel = ModChannel::stable;
    ModPackageOrigin origin = ModPackageOrigin::installed;
    bool shadows_bundled = false;
    std::filesystem::path directory;
    std::vector<ModTarget> targets;
    std::vector<ModRequirement> dependencies;
    std::vector<std::string> conflicts;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModConstraint> constraints;
    std::vector<ModFeatureRequirement> requirements;
    // Kept in manifest order as they are read; the order member of a patch does not change its
    // place here.
    std::vector<ModPatch> patches;
    std::vector<ModOverlay> overlays;
    std::vector<ModPlugin> plugins;
    std::vector<ModResource> resources;
    std::vector<ModDerivedDisc> derived_discs;
};

}  // namespace Kelvane
