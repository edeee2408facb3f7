// Neutral caption lookup until its owner is built: the English text itself.
#include "launcher/pending/launcher_i18n.h"

extern "C" const char* launcher_i18n_text(const char* text) { return text ? text : ""; }
