// The host side of a menu model in tests: values and texts by key, what the
// model called, and switches for refusals.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ui/vivova_runtime_ui.h"

namespace ui_fake {

// The callbacks below cast `user` back to this type unchecked, so a test must pass a live Host
// that outlasts the menu using it.
struct Host {
    std::map<std::string, int32_t> values;
    std::map<std::string, std::string> texts;
    std::vector<std::string> sets, commits, actions, disabled;
    std::vector<int> visibility;
    int changed = 0;
    int action_result = 1;
    bool get_fails = false;
    bool set_accepts = true;
};

inline std::string key(const VivovaRuntimeUiItem* item) { return item && item->key ? item->key : ""; }
inline Host& host(void* user) { return *static_cast<Host*>(user); }

// A key not yet in `values` reads as 0 and is added by the lookup. With `get_fails` set, *out
// keeps what it held.
inline int get(void* user, const VivovaRuntimeUiItem* item, int32_t* out) {
    if (host(user).get_fails) return 0;
    *out = host(user).values[key(item)];
    return 1;
}
// The call is recorded before a refusal is decided, so `sets` holds refused writes too, while
// `values` changes on acceptance alone.
inline int set(void* user, const VivovaRuntimeUiItem* item, int32_t value) {
    host(user).sets.push_back(key(item) + "=" + std::to_string(value));
    if (!host(user).set_accepts) return 0;
    host(user).values[key(item)] = value;
    return 1;
}
inline int action(void* user, const VivovaRuntimeUiItem* item) {
    host(user).actions.push_back(key(item));
    return host(user).action_result;
}
inline int enabled(void* user, const VivovaRuntimeUiItem* item) {
    for (const auto& k : host(user).disabled)
        if (k == key(item)) return 0;
    return 1;
}
inline void changed(void* user) { host(user).changed++; }
inline void visibility(void* user, int open) { host(user).visibility.push_back(open); }
// An unknown key leaves the buffer untouched. A long text is cut to size - 1 bytes and still ends
// in a zero.
inline int get_text(void* user, const VivovaRuntimeUiItem* item, char* text, uint64_t size) {
    auto it = host(user).texts.find(key(item));
    if (it == host(user).texts.end()) return 0;
    std::snprintf(text, size, "%s", it->second.c_str());
    return 1;
}
// `text` must not be null, since it is appended to a std::string.
inline int commit_text(void* user, const VivovaRuntimeUiItem* item, const char* text) {
    host(user).commits.push_back(key(item) + "=" + text);
    host(user).texts[key(item)] = text;
    return 1;
}

}  // namespace ui_fake
