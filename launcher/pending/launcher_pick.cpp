// Stand-ins until the pick requests and the link opener are built: no dialog
// opens (nothing is ever chosen) and no link or folder is opened.
#include "launcher/pending/launcher_pick.h"

void ui_pick_file(LauncherModel*, const char*, std::vector<std::string>, const char*, PickCallback) {}
void ui_pick_folder(LauncherModel*, const char*, PickCallback) {}
void request_bios_picker(LauncherModel*, const char*, bool) {}

bool launcher_open_link(const char*, LauncherLinkKind, const char* refusal, std::string& error_out) {
    error_out = refusal && refusal[0] ? refusal : "The link could not be opened.";
    return false;
}

bool launcher_directory_url(const char*, std::string& url_out, std::string& error_out) {
    url_out.clear();
    error_out = "Folder links are not available.";
    return false;
}
