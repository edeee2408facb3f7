// Provisional: the launcher's file pick requests, until their owner lands.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

using PickCallback = std::function<void(const char* path)>;

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* filter_label, PickCallback on_pick);
