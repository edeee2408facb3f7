// A plug-in of the test binary, registered the way every plug-in is: from a
// static initialiser in a file of its own, before main.
#include "mods/plugins/mod_plugins.h"

namespace {

void activate() {}

const bool k_registered = Kelvane::mod_register_activation_plugin("test.static-plugin", activate);

}  // namespace

namespace kelvane_test {
bool static_plugin_registered() { return k_registered; }
}  // namespace kelvane_test
