// Codegen-host record of this build. No target is named, so the host stays inactive.
#include "runtime/overlay/codegen_host.h"

extern const CodegenHostConfig kCodegenConfig = {
    "Brightmoor",  // display_name
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,  // cmake_target
    nullptr,  // exe_basename
    nullptr, nullptr, nullptr,
};
