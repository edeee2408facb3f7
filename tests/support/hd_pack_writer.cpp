#include "tests/support/hd_pack_writer.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kelvane_test {

HdPackFolder::HdPackFolder() {
    static std::atomic<unsigned> s_next{0};
    root_ = fs::path(KELVANE_TEST_OUT_DIR) /
            ("hd-pack-" + std::to_string(getpid()) + "-" + std::to_string(s_next.fetch_add(1)));
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
}

HdPackFolder::~HdPackFolder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path HdPackFolder::file(const std::string& relative, const std::string& contents) const {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(contents.data(), std::streamsize(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

fs::path HdPackFolder::folder(const std::string& relative) const {
    const fs::path p = root_ / relative;
    fs::create_directories(p);
    return p;
}

fs::path HdPackFolder::flat(const std::string& relative, const std::vector<std::string>& images,
                            const std::string& ini) const {
    const fs::path dir = folder(relative);
    const std::string base = relative.empty() ? "" : relative + "/";
    for (const std::string& name : images) file(base + name);
    if (!ini.empty()) file(base + "Hashes.ini", ini);
    return dir;
}

fs::path HdPackFolder::nested(const std::string& relative, const std::string& prefix,
                              const std::vector<std::string>& images, const std::string& ini) const {
    const fs::path dir = folder(relative);
    const std::string base = relative.empty() ? "" : relative + "/";
    folder(base + prefix + "-texture-replacements");
    for (const std::string& name : images) file(base + prefix + "-texture-replacements/" + name);
    file(base + "Hashes.ini", ini);
    return dir;
}

std::string hd_key_name(uint32_t texture_hash, uint32_t palette_key, const char* extension) {
    char name[40];
    std::snprintf(name, sizeof name, "%08x-%08x%s", texture_hash, palette_key, extension);
    return name;
}

}  // namespace kelvane_test
