// A stand-in never shadows the real thing: once an owner defines a symbol, the
// stand-in's copy must go, or which one a program gets depends on link order.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Strong global symbols (code and data) the object files under `dir` define,
// with the source of each. Objects left by a source since moved or deleted are
// skipped.
std::map<std::string, std::string> defined_in(const fs::path& dir) {
    std::map<std::string, std::string> source_of;
    std::string cmd = "nm -A --defined-only -g";
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() != ".o") continue;
        const fs::path source = fs::path(KELVANE_SOURCE_DIR) / fs::relative(e.path(), dir).replace_extension();
        if (!fs::exists(source)) continue;
        source_of[e.path().string()] = fs::relative(source, KELVANE_SOURCE_DIR).string();
        cmd += " '" + e.path().string() + "'";
    }
    std::map<std::string, std::string> where;
    if (source_of.empty()) return where;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return where;
    char line[8192];
    while (std::fgets(line, sizeof line, p)) {
        // "<object>:<value> <type> <name>"
        const std::string text(line);
        const size_t colon = text.find(".o:");
        if (colon == std::string::npos) continue;
        char type = 0;
        char name[4096];
        if (std::sscanf(text.c_str() + colon + 3, "%*s %c %4095s", &type, name) != 2) continue;
        if (type == 'T' || type == 'D' || type == 'B' || type == 'R') where[name] = source_of[text.substr(0, colon + 2)];
    }
    pclose(p);
    return where;
}

TEST(StandIns, NoSymbolIsDefinedByAStandInAndByItsOwner) {
    const fs::path objects = fs::path(KELVANE_TEST_OUT_DIR).parent_path() / "CMakeFiles";
    ASSERT_TRUE(fs::is_directory(objects / "kv_pending.dir")) << objects;
    const auto stand_ins = defined_in(objects / "kv_pending.dir");
    ASSERT_FALSE(stand_ins.empty());
    std::set<std::string> clashes;
    for (const auto& e : fs::directory_iterator(objects)) {
        const std::string lib = e.path().filename().string();
        if (lib.rfind("kv_", 0) != 0 || lib == "kv_pending.dir") continue;
        for (const auto& [name, file] : defined_in(e.path()))
            if (stand_ins.count(name)) clashes.insert(name + " (" + stand_ins.at(name) + " and " + file + ")");
    }
    std::string list;
    for (const std::string& c : clashes) list += "\n  " + c;
    EXPECT_TRUE(clashes.empty()) << "defined by a stand-in and by its owner:" << list;
}

}  // namespace
