// CHD images are not read by this build yet: opening one fails with a reason.
#include "runtime/cdrom/iso_reader.h"

namespace PS1 {

struct CHDState {};

void CHDStateDeleter::operator()(CHDState* state) const { delete state; }

bool ISOReader::OpenChd(const std::string& path) {
    return Fail(path + ": CHD disc images are not supported by this build");
}

bool read_chd_raw(CHDState*, uint32_t, uint8_t*, CHDTrackMode*) { return false; }

}  // namespace PS1
