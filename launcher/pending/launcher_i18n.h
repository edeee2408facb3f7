// The caption lookup every visible text passes through, as the views call it.
// Its owner (the mod-list display text in launcher/services/) is not built
// yet: launcher_i18n.cpp answers until it is.
#pragma once

extern "C" const char* launcher_i18n_text(const char* text);
