// Path and text helpers the setup host's files share: joins with "/", the
// parent by text (either separator), buffer fills that count a path too long
// as not found, the variables as a child would see them, and the error and
// progress reports.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/host/env.h"
#include "runtime/host/text_util.h"
#include "runtime/overlay/setup_host/setup_host.h"

namespace setup_paths {

namespace fs = std::filesystem;

inline bool is_sep(char c) { return c == '/' || c == '\\'; }
inline bool is_file(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
inline bool is_dir(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}
inline bool exists(const std::string& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}
inline std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    return is_sep(a.back()) ? a + b : a + "/" + b;
}
using Kelvane::lower;

// The error text (or a printf format) into the caller's buffer; false, for `return fail(...)`.
inline bool fail(char* err, size_t size, const std::string& text) {
    if (err && size) std::snprintf(err, size, "%s", text.c_str());
    return false;
}
inline bool failf(char* err, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline bool failf(char* err, size_t size, const char* format, ...) {
    if (err && size) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(err, size, format, ap);
        va_end(ap);
    }
    return false;
}
inline void report(SetupProgressFn progress, void* user, float fraction, const char* text) {
    if (progress) progress(user, fraction, text);
}

// Text before the last separator, trailing separators removed on both sides;
// "." for a path without one.
inline std::string parent_of(std::string p) {
    while (p.size() > 1 && is_sep(p.back())) p.pop_back();
    const size_t at = p.find_last_of("/\\");
    if (at == std::string::npos) return ".";
    std::string parent = p.substr(0, at);
    while (parent.size() > 1 && is_sep(parent.back())) parent.pop_back();
    return parent.empty() ? std::string(1, p[0]) : parent;
}
inline std::string last_component(std::string p) {
    while (p.size() > 1 && is_sep(p.back())) p.pop_back();
    const size_t at = p.find_last_of("/\\");
    return at == std::string::npos ? p : p.substr(at + 1);
}

inline bool put(const std::string& value, char* out, size_t size) {
    if (!out || value.size() + 1 > size) return false;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

// The toolchain environment first, as a child would see it, then the process's.
inline const char* env(const char* name) {
    for (const auto& [k, v] : g_setup.toolchain_env)
        if (k == name) return v.c_str();
    return env_text_fresh(name);
}
inline bool env_set(const char* name) {
    const char* v = env(name);
    return v && *v;
}

inline const char* or_default(const char* value, const char* fallback) { return value && *value ? value : fallback; }
// The record of the last entry-point call, else the build's own.
inline const CodegenHostConfig& host_config() { return g_setup.config ? *g_setup.config : kCodegenConfig; }
inline const char* game_dispatch() { return or_default(host_config().game_dispatch, "generated/SLUS_093.47_dispatch.c"); }

// Puts NAME=VALUE into the environment every child gets.
inline void set_child_env(const char* name, std::string value) {
    for (auto& [k, v] : g_setup.toolchain_env)
        if (k == name) {
            v = std::move(value);
            return;
        }
    g_setup.toolchain_env.emplace_back(name, std::move(value));
}

}  // namespace setup_paths
