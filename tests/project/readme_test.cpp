// The list of environment switches (docs/switches.md) stays true to the sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Every name that follows `prefix` and is closed by `close`, e.g. the PSX_ names of quoted literals.
void collect(const std::string& text, const std::string& prefix, char close, std::set<std::string>& names) {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        size_t end = at + prefix.size();
        while (end < text.size() && name_char(text[end])) ++end;
        if (end < text.size() && text[end] == close) names.insert(text.substr(at + 1, end - at - 1));
    }
}

// Quoted "PSX_..." literals that are no switch: lines the outside tools print.
const std::set<std::string> k_output_markers = {"PSX_BIOS_MODULE_PUBLISHED"};

// Every other quoted "PSX_..." literal in the program's sources: each one is a switch name.
std::set<std::string> switches_in_sources() {
    std::set<std::string> names;
    for (const char* dir : {"runtime", "frontend", "generated", "tools", "debug", "mods", "render", "ui", "launcher"}) {
        const fs::path root = fs::path(KELVANE_SOURCE_DIR) / dir;
        if (!fs::exists(root)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
            const std::string text = read_file(e.path());
            collect(text, "\"PSX_", '"', names);
        }
    }
    for (const std::string& marker : k_output_markers) names.erase(marker);
    return names;
}

std::set<std::string> switches_in_docs() {
    std::set<std::string> names;
    std::istringstream in(read_file(fs::path(KELVANE_SOURCE_DIR) / "docs/switches.md"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("| `PSX_", 0) == 0) collect(line.substr(2), "`PSX_", '`', names);
    return names;
}

}  // namespace

TEST(Readme, ListsEveryEnvironmentSwitchTheSourcesRead) {
    const auto sources = switches_in_sources();
    const auto docs = switches_in_docs();
    ASSERT_FALSE(sources.empty());
    for (const auto& name : sources) EXPECT_TRUE(docs.count(name)) << name << " is read but not in docs/switches.md";
    for (const auto& name : docs) EXPECT_TRUE(sources.count(name)) << name << " is in docs/switches.md but never read";
}
