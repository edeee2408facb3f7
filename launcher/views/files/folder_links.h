// Folders as "file:" URLs for the desktop's folder opener: the folder must
// exist, and its path is percent-encoded byte by byte. Drive-letter and
// network (UNC) path forms are kept as text rules, so a path written on
// Windows gives the URL it would give there.
#pragma once
#include <string>

// True with the URL of the folder in url_out; false with the reason in
// error_out ("No folder selected.", "The selected folder does not exist.", a
// system message, or "Invalid folder path: ..."). Both strings are cleared
// first; a relative folder is taken from the working folder. Never throws.
bool launcher_directory_url(const char* folder, std::string& url_out, std::string& error_out);
// The URL of a path, without any check that it exists.
std::string launcher_directory_path_url(const std::string& path);
