// Feature lists of a host's offered packages: which features it switched on
// and the options it chose. No escaping and no trimming; names compare byte
// for byte.
#include <string>
#include <string_view>
#include <vector>

#include "mods/netplay/mod_netplay.h"
#include "runtime/host/text_util.h"

namespace Kelvane {
namespace {

// Calls `visit` for each token; false from it stops the walk. A ',' that
// ends the list ends it without an empty token after it.
template <typename Visit>
void for_each_token(std::string_view list, Visit&& visit) {
    size_t start = 0;
    // An empty list would still yield one empty token, so the callers test for that first.
    // Otherwise "a,,b" gives "a", "" and "b", while "a," gives only "a".
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string_view::npos ? list.size() : comma;
        if (!visit(list.substr(start, end - start))) return;
        if (comma == std::string_view::npos || comma + 1 == list.size()) return;
        start = comma + 1;
    }
}

}  // namespace

// Only the first '=' splits, so "hd=scale~2+tag~a=b" gives the name "hd" and the options
// "scale~2+tag~a=b". Without '=' the whole token is the name and the options are cleared. Both
// outputs are overwritten on each call, which lets callers reuse the strings.
void feat_token_split(std::string_view token, std::string& name, std::string& options) {
    const size_t eq = token.find('=');
    name.assign(token.substr(0, eq));
    options.assign(eq == std::string_view::npos ? std::string_view() : token.substr(eq + 1));
}

// Names come back in list order, with duplicates and empty names kept.
std::vector<std::string> feat_csv_names(std::string_view list) {
    std::vector<std::string> names;
    if (list.empty()) return names;
    std::string name, options;
    for_each_token(list, [&](std::string_view token) {
        feat_token_split(token, name, options);
        names.push_back(name);
        return true;
    });
    return names;
}

// An empty list wants every feature.
bool feat_csv_wants(std::string_view list, std::string_view feature) {
    if (list.empty()) return true;
    bool found = false;
    std::string name, options;
    for_each_token(list, [&](std::string_view token) {
        feat_token_split(token, name, options);
        found = name == feature;
        // Stopping at the first match matters, because the next token would overwrite `found`.
        return !found;
    });
    return found;
}

// Options are set one at a time, so a failure part-way leaves the earlier ones set in `manager`;
// pass a copy if that matters. A feature that is absent or has no options is a success.
bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package, const std::string& feature,
                            const char* list, std::string* error) {
    if (!list || !*list) return true;
    std::string options;
    bool matched = false;
    for_each_token(list, [&](std::string_view token) {
        std::string name;
        feat_token_split(token, name, options);
        // A bare "hd" does not end the search; a later "hd=scale~2" is still used.
        matched = name == feature && !options.empty();
        return !matched;
    });
    if (!matched) return true;
    const std::string where = package + "/" + feature;
    size_t start = 0;
    while (start < options.size()) {
        const size_t plus = options.find('+', start);
        const size_t end = plus == std::string::npos ? options.size() : plus;
        const std::string_view item = std::string_view(options).substr(start, end - start);
        const size_t tilde = item.find('~');
        // Items read "option~value", split at the first '~'. "scale~2+mode~wide" sets scale to 2,
        // then mode to wide. The value may be empty, the option name may not.
        if (item.empty() || tilde == std::string_view::npos || tilde == 0)
            return fail(error, where + ": malformed option in netplay mod plan");
        const std::string option(item.substr(0, tilde));
        std::string message;
        if (!manager.set_feature_option(package, feature, option, item.substr(tilde + 1), &message))
            return fail(error, !message.empty() ? message : where + ": unsupported netplay option " + option);
        if (plus == std::string::npos) break;
        start = plus + 1;  // a '+' that ends the list ends it
    }
    return true;
}

// Clamped to 0..PSX_LOBBY_MAX_OFFERED_PACKAGES, so a negative count reads as no packages.
int lobby_offered_count(const PsxLobbyMatchCaps& caps) {
    if (caps.package_count <= 0) return 0;
    return caps.package_count > PSX_LOBBY_MAX_OFFERED_PACKAGES ? PSX_LOBBY_MAX_OFFERED_PACKAGES : caps.package_count;
}

}  // namespace Kelvane
