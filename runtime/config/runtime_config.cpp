#include "runtime/config/runtime_config.h"

namespace KelvaneV4 {

// A present table that holds something else fails here, with the reader's
// type error, as it would at its first key lookup.
static const toml::value& table_of(const toml::value& root, const char* name) {
    const toml::value& t = toml::find(root, name);
    (void)t.contains(std::string());
    return t;
}

// The keys of each table are read by these, in the order their tables list
// them; a table without readable keys yet is only checked to be a table.
static void read_localization(const toml::value&, RuntimeConfig&, const std::filesystem::path&) {}
static void read_runtime(const toml::value&, RuntimeConfig&, const std::filesystem::path&) {}
static void read_mirradel_timing(const toml::value&, RuntimeConfig& rc, const std::filesystem::path&) {
    rc.mirradel_timing_set = true;
}
static void read_timing(const toml::value&, RuntimeConfig&, const std::filesystem::path&) {}
static void read_video(const toml::value&, RuntimeConfig&, const std::filesystem::path&) {}
static void read_launcher(const toml::value&, RuntimeConfig&, const std::filesystem::path&) {}
static void read_audio(const toml::value&, RuntimeConfig&, const std::filesystem::path&) {}
static void read_controller(const toml::value&, RuntimeConfig&, const std::filesystem::path&) {}

RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root) {
    using Reader = void (*)(const toml::value&, RuntimeConfig&, const std::filesystem::path&);
    static constexpr struct {
        const char* name;
        Reader read;
    } k_tables[] = {
        {"localization", read_localization}, {"runtime", read_runtime},   {"mirradel_timing", read_mirradel_timing},
        {"timing", read_timing},             {"video", read_video},       {"launcher", read_launcher},
        {"audio", read_audio},               {"controller", read_controller},
    };
    RuntimeConfig rc;
    for (const auto& t : k_tables) {
        if (root.contains(t.name)) t.read(table_of(root, t.name), rc, project_root);
    }
    return rc;
}

}  // namespace KelvaneV4
