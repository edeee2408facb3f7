// Mod-runtime services until their owner is built: no hidden-feature switch.
#include "mods/mod_runtime.h"

namespace KelvaneV4 {
void mod_runtime_set_hide_hidden_features(bool) {}
}  // namespace KelvaneV4
