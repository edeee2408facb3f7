/*
 * Turns one BIOS profile in TOML into a filled BiosConfig. load_bios_config makes the path
 * absolute, finds the project root from it and parses the document, then reads the program block
 * before the codegen block, because the default output stem comes from the program's file name.
 * The ROM, seeds and output paths are resolved against that root. A missing required key or an
 * unaccepted word throws, so the caller gets a complete profile or none.
 */
#include "runtime/config/bios_config.h"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>

#include "runtime/config/config_parsers.h"
#include "runtime/config/game_config.h"
#include "runtime/config/host_paths.h"
#include "runtime/config/toml_reader.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// Addresses and sizes are TOML strings, not TOML integers: the text is read as base 16, so "10"
// gives 16. The label serves only the error text of parse_hex.
uint32_t hex(const TomlValue& t, const char* key, const char* label) {
    return parse_hex(toml_find<std::string>(t, key), label);
}

// The fallback covers an absent key only; a key that is present but malformed still throws through
// hex.
uint32_t hex_or(const TomlValue& t, const char* key, const char* label, uint32_t fallback) {
    return t.contains(key) ? hex(t, key, label) : fallback;
}

// Leaves out untouched when the key is absent, so the default already held by the target survives,
// such as strict = true in BiosConfig.
template <typename T>
void opt(const TomlValue& t, const char* key, T& out) {
    if (t.contains(key)) out = toml_find<T>(t, key);
}

// An absent list is empty; a present one must be an array.
std::optional<TomlArray> list_of(const TomlValue& t, const char* key) {
    if (!t.contains(key)) return std::nullopt;
    return toml_find(t, key).as_array();
}

// Both separators count, so "bios\abc.bin" and "bios/abc.bin" give the same "abc.bin" on any host.
// Text without a separator comes back whole; text that ends in one gives an empty string.
std::string file_name_part(const std::string& text) {
    const size_t sep = text.find_last_of("/\\");
    return sep == std::string::npos ? text : text.substr(sep + 1);
}

}  // namespace

BiosConfig load_bios_config(const fs::path& path) {
    BiosConfig bc;
    std::error_code ec;
    bc.config_path = host_path_is_absolute(path) ? path : host_resolve(fs::current_path(), path);
    const std::string p = bc.config_path.string();
    // The error_code overload makes a failed lookup count as not found instead of throwing a
    // filesystem error of its own.
    if (!fs::exists(bc.config_path, ec)) throw std::runtime_error(fmt::format("config file not found: {}", p));
    bc.project_root = find_project_root(bc.config_path);
    const TomlDoc doc = parse_config_toml(bc.config_path);
    if (doc.contains("runtime"))
        throw std::runtime_error(fmt::format(
            "{}: a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime "
            "options belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
            "[codegen.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the "
            "kernel-call HLE tier.)",
            p));
    // [program] wins when both blocks exist; the game.toml loader looks for the two in the
    // opposite order.
    const char* prog_key = doc.contains("program") ? "program" : doc.contains("game") ? "game" : nullptr;
    if (!prog_key) throw std::runtime_error(fmt::format("{}: missing [program] (or [game]) block", p));
    const TomlValue prog = toml_find(doc, prog_key);
    bc.name = toml_find<std::string>(prog, "name");
    opt(prog, "id", bc.id);
    // Kept as written, because the default out_stem is taken from this text and not from the path
    // resolve_bios_rom returns, which may be a different file.
    std::string rom_text;
    if (prog.contains("rom"))
        rom_text = toml_find<std::string>(prog, "rom");
    else if (prog.contains("exe"))
        rom_text = toml_find<std::string>(prog, "exe");
    else
        throw std::runtime_error(fmt::format("{}: [program] missing 'rom' or 'exe' field", p));
    bc.rom = resolve_bios_rom(host_resolve(bc.project_root, rom_text));
    bc.load_address = hex(prog, "load_address", "program.load_address");
    // Falls back to the load address, so load_address has to be read first.
    bc.entry_pc = hex_or(prog, "entry_pc", "program.entry_pc", bc.load_address);
    bc.text_size = hex(prog, "text_size", "program.text_size");
    if (prog.contains("image")) {
        const TomlValue image = toml_find(prog, "image");
        opt(image, "sha256", bc.sha256);
        opt(image, "redistributable", bc.redistributable);
    }

    if (!doc.contains("codegen")) throw std::runtime_error(fmt::format("{}: missing [codegen] block", p));
    const TomlValue cg = toml_find(doc, "codegen");
    if (!cg.contains("seeds")) throw std::runtime_error(fmt::format("{}: [codegen] missing 'seeds' field", p));
    bc.seeds = host_resolve(bc.project_root, toml_find<std::string>(cg, "seeds"));
    std::string out_dir = "generated";
    opt(cg, "out_dir", out_dir);
    bc.out_dir = host_resolve(bc.project_root, out_dir);
    opt(cg, "strict", bc.strict);
    // An explicit stem is used verbatim. Otherwise rom = "bios/ABC1.BIN" first becomes "ABC1.BIN"
    // and then "ABC1".
    if (cg.contains("out_stem"))
        bc.out_stem = toml_find<std::string>(cg, "out_stem");
    else
        bc.out_stem = derive_out_stem(file_name_part(rom_text));

    // This list and the three after it are appended in file order, and repeated addresses stay as
    // separate entries.
    if (const auto l = list_of(cg, "bios_vectors")) {
        for (const TomlValue& e : *l) {
            BiosVectorTable v;
            v.ram_addr = hex(e, "ram_addr", "bios_vectors.ram_addr");
            v.index_reg = static_cast<int32_t>(toml_find<int64_t>(e, "index_reg"));
            v.table_rom_addr = hex(e, "table_rom_addr", "bios_vectors.table_rom_addr");
            v.table_count = static_cast<int32_t>(toml_find<int64_t>(e, "table_count"));
            // An absent key is stored as 0, so a reader of the struct cannot tell it from a
            // written zero.
            v.table_ram_addr = hex_or(e, "table_ram_addr", "bios_vectors.table_ram_addr", 0);
            bc.vectors.push_back(v);
        }
    }
    if (const auto l = list_of(cg, "bios_aliases")) {
        for (const TomlValue& e : *l)
            bc.aliases.push_back({hex(e, "ram_addr", "bios_aliases.ram_addr"),
                                  hex(e, "target_key", "bios_aliases.target_key")});
    }
    // normalize_mask is checked but not stored: a profile may state it, and only this one value
    // passes. The mask clears the top three address bits, so 0xBFC00000 becomes 0x1FC00000.
    if (cg.contains("address_model")) {
        const TomlValue am = toml_find(cg, "address_model");
        if (am.contains("normalize_mask") &&
            hex(am, "normalize_mask", "address_model.normalize_mask") != 0x1FFFFFFFu)
            throw std::runtime_error(fmt::format("{}: address_model.normalize_mask must be 0x1FFFFFFF", p));
        if (const auto l = list_of(am, "copy")) {
            for (const TomlValue& e : *l) {
                BiosAddrCopy c;
                c.name = toml_find<std::string>(e, "name");
                c.rom_lo = hex(e, "rom_lo", "address_model.copy.rom_lo");
                c.rom_hi = hex(e, "rom_hi", "address_model.copy.rom_hi");
                c.ram_lo = hex(e, "ram_lo", "address_model.copy.ram_lo");
                c.runtime_base = hex(e, "runtime_base", "address_model.copy.runtime_base");
                const std::string key = toml_find<std::string>(e, "dispatch_key");
                if (key != "ram" && key != "rom")
                    throw std::runtime_error(fmt::format(
                        "{}: address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'", p, c.name,
                        key));
                c.dispatch_from_ram = key == "ram";
                opt(e, "kernel_bless", c.kernel_bless);
                bc.copies.push_back(std::move(c));
            }
        }
    }
    if (const auto l = list_of(cg, "install_slots")) {
        for (const TomlValue& e : *l) {
            BiosInstallSlot s;
            s.ram_addr = hex(e, "ram_addr", "install_slots.ram_addr");
            // Read as hex like the addresses: "10" gives 16, the same as the default.
            s.len = hex_or(e, "len", "install_slots.len", 0x10);
            // Starting from "jalr" makes an absent key resolve to code 0. The words are matched
            // exactly, so "JALR" is refused.
            std::string resume = "jalr";
            opt(e, "resume", resume);
            if (resume == "jalr") s.resume = 0;
            else if (resume == "fallthrough") s.resume = 1;
            else if (resume == "none") s.resume = 2;
            else
                throw std::runtime_error(fmt::format(
                    "{}: install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", got '{}'", p,
                    s.ram_addr, resume));
            bc.install_slots.push_back(s);
        }
    }
    // Without this table both exports stay 0, the value that leaves the boot skip and the
    // kernel-call tier off.
    if (cg.contains("runtime_exports")) {
        const TomlValue ex = toml_find(cg, "runtime_exports");
        bc.shell_entry_phys = hex_or(ex, "shell_entry_phys", "runtime_exports.shell_entry_phys", 0);
        bc.deliver_event_ret = hex_or(ex, "deliver_event_ret", "runtime_exports.deliver_event_ret", 0);
    }
    return bc;
}

}  // namespace Kelvane
