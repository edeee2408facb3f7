// Provisional: the file pick requests and the artwork catalog, until their
// owner lands.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Describes a file pick as one request object that is built first and then handed over by value,
// to ui_pick or open_builtin_picker. Those calls return nothing, so a chosen path can reach the
// caller only through the request's PickCallback.
struct LauncherModel;

using PickCallback = std::function<void(const char* path)>;
enum PickKind { PICK_OPEN = 0, PICK_SAVE = 1, PICK_FOLDER = 2 };

// Move-only, so a callback and what it captures stay with one holder; pass a request on with
// std::move.
struct PickRequest {
    int kind = PICK_OPEN;
    std::string title;
    std::vector<std::string> filters;
    std::string filter_label;
    std::string start_path;
    bool wizard_inline = false;
    PickCallback on_pick;

    // The default constructor has to be asked for, because declaring any other constructor
    // suppresses the implicit one.
    PickRequest() = default;
    PickRequest(PickRequest&&) = default;
    PickRequest& operator=(PickRequest&&) = default;
    PickRequest(const PickRequest&) = delete;
    PickRequest& operator=(const PickRequest&) = delete;
};

extern bool g_native_picker_failed;
void ui_pick(LauncherModel* model, PickRequest request);
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* filter_label, PickCallback on_pick);
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int count,
                             const char* filter_label, bool wizard_inline);
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int count,
                        const char* filter_label, bool wizard_inline);
void open_builtin_picker(LauncherModel* model, PickRequest request);

namespace launcher_artwork {
struct Catalog {
    std::vector<std::filesystem::path> images;
};
std::filesystem::path root(const std::filesystem::path& base);
// The catalog is returned by value and owns its paths.
Catalog scan(const std::filesystem::path& root, const std::string& game_id);
}  // namespace launcher_artwork
