// Texture dumps of DuckStation-layout packs until the dump writer is built:
// a source without usage records has nothing to hand over; one with records
// cannot be dumped yet, and says so.
#include "render/hd_textures/duck_texture_pack_internal.h"

namespace duck_pack {

bool finalize_source(DuckTexturePack& pack, Source& source, bool keep) {
    if (source.usages.empty()) return true;
    (void)keep;
    pack.last_error = "texture dumps are not available in this build";
    return false;
}

}  // namespace duck_pack
