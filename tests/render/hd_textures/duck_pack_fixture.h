// Opening DuckStation-layout packs in tests: the pack with its result and
// error text, and the info record.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "render/hd_textures/duck_texture_pack.h"
#include "render/hd_textures/duck_texture_pack_internal.h"
#include "tests/support/hd_pack_writer.h"

namespace duck_test {

// Opens a pack and returns the owned pointer, result code and error text together, so a test can
// check a failure as easily as a success. The pack is destroyed with its Opened; info_of and
// status_of only borrow it.
struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using PackPtr = std::unique_ptr<DuckTexturePack, PackDeleter>;

struct Opened {
    PackPtr pack;
    int result = 0;
    std::string error;
};

inline Opened open(const std::string& root) {
    Opened o;
    char error[256] = "junk";
    // Both outputs start as junk to expose a create call that leaves them unwritten: a pointer
    // still at 1 would reach the deleter.
    DuckTexturePack* p = reinterpret_cast<DuckTexturePack*>(1);
    o.result = duck_texture_pack_create(root.c_str(), &p, error, sizeof error);
    o.pack.reset(p);
    o.error = error;
    return o;
}

inline Opened open(const std::filesystem::path& root) { return open(root.string()); }

inline DuckTexturePackInfo info_of(DuckTexturePack* pack) {
    DuckTexturePackInfo info;
    duck_texture_pack_get_info(pack, &info);
    return info;
}

inline std::string status_of(DuckTexturePack* pack) { return info_of(pack).status; }

}  // namespace duck_test
