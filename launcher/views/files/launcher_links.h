// The one way the launcher's views open a link or a folder on the desktop.
// xdg-open also runs ".desktop" files and hands custom schemes to whatever
// claims them, so what reaches it is checked first: links from manifests, the
// wizard and the lobby must be http or https; folders must be "file:" URLs of
// existing folders exactly as launcher_directory_path_url writes them.
#pragma once
#include <string>

enum LauncherLinkKind {
    LAUNCHER_LINK_WEB = 0,     // an outside web page: "http://" or "https://" with a host
    LAUNCHER_LINK_FOLDER = 1,  // a folder from launcher_directory_url
};

// True when the URL was accepted and the opener started (it runs on by
// itself). False with `refusal` in error_out (or "The link could not be
// opened." when that is null or empty) when the URL is refused or the opener
// cannot start; the reason goes to stderr as a "[vez]" line.
bool launcher_open_link(const char* url, LauncherLinkKind kind, const char* refusal, std::string& error_out);
// Whether launcher_open_link would hand this URL on; no opener runs.
bool launcher_link_allowed(const char* url, LauncherLinkKind kind);
// Tests: wait until every opener started so far has ended (at most about
// `ms` milliseconds); true when none is left.
bool launcher_links_wait_for_test(int ms);
