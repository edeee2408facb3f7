// The menu model's provider table until it is built: there is none, so the
// fallback game menu serves.
#include "ui/psx_menu_provider.h"

extern "C" const PsxMenuProvider* vivova_ui_psx_menu_provider(void) { return nullptr; }
