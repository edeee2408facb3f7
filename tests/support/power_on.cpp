// Power-on of every module between tests.
#include "tests/support/power_on.h"

namespace kelvane_test {

void power_on_all() {}

}  // namespace kelvane_test
