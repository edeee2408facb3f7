// Netplay configuration: the defaults and the PSX_NETPLAY / PSX_NET_* overrides.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ext/mod_hooks.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"
#include "runtime/state/netplay_texts.h"

namespace {

// The variables in the order they are applied.
enum EnvKey {
    k_env_netplay,
    k_env_slot,
    k_env_host_spectates,
    k_env_slots,
    k_env_input_player,
    k_env_delay,
    k_env_prediction,
    k_env_force_turn,
    k_env_transport,
    k_env_mode,
    k_env_guest_memcard,
    k_env_session_id,
    k_env_bind,
    k_env_peer,
    // Stays last, so its value is the number of variables above it and sizes the name table.
    k_env_count
};

// Indexed by EnvKey, so the names must stand in the order of the enumerators. One name too many
// fails to compile, but a name left out makes the last entry a null pointer.
constexpr const char* k_env_names[k_env_count] = {
    "PSX_NETPLAY",        "PSX_NET_SLOT",          "PSX_NET_HOST_SPECTATES", "PSX_NET_SLOTS",
    "PSX_NET_INPUT_PLAYER", "PSX_NET_DELAY",       "PSX_NET_PREDICTION",     "PSX_NET_FORCE_TURN",
    "PSX_NET_TRANSPORT",  "PSX_NET_MODE",          "PSX_NET_GUEST_MEMCARD",  "PSX_NET_SESSION_ID",
    "PSX_NET_BIND",       "PSX_NET_PEER",
};

// Set and non-empty.
const char* given(EnvKey key) {
    const char* v = env_text(k_env_names[key]);
    return v && v[0] ? v : nullptr;
}

// A first character that is neither NUL nor '0' switches on.
void flag_sets_only(EnvKey key, int32_t* field) {
    // The fallback 0 covers an unset variable. A "0" writes nothing, so it cannot switch off a
    // field that was already 1 on entry.
    if (env_flag(k_env_names[key], ENV_NONZERO, 0)) *field = 1;
}

// Any non-empty value decides: '0' first gives 0, anything else 1.
void flag_decides(EnvKey key, int32_t* field) {
    // The fallback -1 marks "not given" and can be told apart from a real 0, which must be written
    // so that the variable can also switch the field off.
    const int v = env_flag(k_env_names[key], ENV_UNLESS_0 | ENV_EMPTY_IS_UNSET, -1);
    if (v >= 0) *field = v;
}

// The field's present value goes in as the fallback. The bounds are the full 64-bit range, and the
// cast narrows the result to the field.
void signed_number(EnvKey key, int32_t* field) {
    *field = int32_t(env_int(k_env_names[key], *field, INT64_MIN, INT64_MAX, ENV_DECIMAL));
}

// Taking the array by reference keeps its size known to sizeof and rejects a field of another
// length. At most 63 characters are copied, which leaves room for the terminator.
void copy_address(EnvKey key, char (&field)[64]) {
    if (const char* v = given(key)) std::snprintf(field, sizeof field, "%.63s", v);
}

}  // namespace

extern "C" void psx_netplay_config_defaults(PsxNetplayConfig* config) {
    if (!config) return;
    // Zeroing first gives the fields not named below their default: netplay off, slot 0, transport
    // 0, mode 0 and an empty peer.
    std::memset(config, 0, sizeof *config);
    config->slots = 2;
    config->input_player = -1;
    config->input_delay = 2;
    config->prediction = 4;
    config->session_id = 1;
    std::snprintf(config->bind, sizeof config->bind, "%s", "0.0.0.0:7777");
}

// Lays the variables over what the config already holds, so the caller must have filled it first;
// an unset variable leaves its field as it was.
extern "C" void psx_netplay_apply_env(PsxNetplayConfig* config) {
    if (!config) return;
    flag_sets_only(k_env_netplay, &config->enabled);
    signed_number(k_env_slot, &config->slot);
    flag_decides(k_env_host_spectates, &config->host_spectates);
    signed_number(k_env_slots, &config->slots);
    signed_number(k_env_input_player, &config->input_player);
    signed_number(k_env_delay, &config->input_delay);
    signed_number(k_env_prediction, &config->prediction);
    flag_sets_only(k_env_force_turn, &config->force_turn);
    if (const char* v = given(k_env_transport)) {
        // Exact spellings only: a mixed-case word leaves the choice alone.
        if (!std::strcmp(v, "ice") || !std::strcmp(v, "ICE")) config->transport = 1;
        else if (!std::strcmp(v, "lan") || !std::strcmp(v, "LAN")) config->transport = 2;
    }
    if (const char* v = given(k_env_mode)) {
        if (!std::strcmp(v, "rollback") || !std::strcmp(v, "rb")) config->mode = 1;
        else if (!std::strcmp(v, "delay") || !std::strcmp(v, "delay-sync")) config->mode = 0;
    }
    flag_decides(k_env_guest_memcard, &config->guest_memcard);
    // The fallback here is 0, so without this test an unset variable would replace the default id
    // 1. The cast keeps the low 32 bits: a parsed 4294967297 is stored as 1.
    if (given(k_env_session_id))
        config->session_id = uint32_t(env_int(k_env_names[k_env_session_id], 0, INT64_MIN, INT64_MAX, ENV_DECIMAL));
    copy_address(k_env_bind, config->bind);
    copy_address(k_env_peer, config->peer);
    // Must come after the mode variable is read, because it overrules both that choice and a mode
    // the caller had set.
    if (!psx_mod_netplay_rollback_supported()) config->mode = 0;
}

// Returns 1 only when netplay was asked for and did not start; 0 covers both "not asked for" and
// "started". The text is emptied up front, so it holds a message only after a failure.
extern "C" int psx_netplay_startup_from_env(char* text, size_t size) {
    if (text && size) text[0] = '\0';
    PsxNetplayConfig config;
    psx_netplay_config_defaults(&config);
    psx_netplay_apply_env(&config);
    if (!config.enabled) return 0;
    const int code = psx_netplay_start(&config);
    if (code >= 0) return 0;
    // The front end reports the failure the same way: no engine in this build.
    netplay_start_failure_text(code, 0, config.bind, config.peer, 0, 0, nullptr, text, size);
    return 1;
}
