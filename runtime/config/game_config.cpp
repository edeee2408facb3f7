/*
 * Loads a game.toml into a GameConfig and holds the guarded way into the TOML parser that the BIOS
 * profile loader shares. parse_file reads the bytes under a size limit, passes them through
 * toml_text_guard and only then hands them to the parser. load_game_config then runs one reader
 * after another over the parsed document, each adding to the same GameConfig. The project root
 * must be known before the first reader, and the program path text from read_game feeds the
 * default output stem in read_codegen. Problems are thrown, so the caller never sees a partly
 * filled configuration.
 */
#include "runtime/config/game_config.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "runtime/cdrom/psx_exe.h"
#include "runtime/config/config_parsers.h"
#include "runtime/config/game_config_steps.h"
#include "runtime/config/host_paths.h"
#include "runtime/config/toml_guard.h"
#include "runtime/config/toml_reader.h"
#include "runtime/host/file_open.h"
#include "runtime/host/text_util.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

using namespace game_config_steps;

// A game.toml is a few hundred kilobytes at most; anything far larger is not one.
constexpr std::streamoff k_max_file_bytes = k_max_config_toml_bytes;
// Used when neither game.toml nor the executable's header names a stack: 16 bytes below
// 0x80200000, the end of the console's 2 MiB of RAM as seen through KSEG0.
constexpr uint32_t k_default_stack_base = 0x801FFFF0u;

// Line of the first byte that is not part of well-formed UTF-8, or 0. The TOML
// reader reads out of bounds while reporting bad UTF-8 inside a string, so
// such a file never reaches it.
size_t bad_utf8_line(const std::string& s) {
    size_t line = 1;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\n') ++line;
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        uint32_t cp = 0;
        // The high bits of the lead byte give the sequence length, its low bits start the code
        // point. A stray continuation byte such as 0x80 matches none of the three patterns and is
        // refused.
        if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F;
        else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F;
        else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07;
        else return line;
        // Must come before the inner loop, which would otherwise read past the end when the text
        // stops inside a sequence.
        if (i + len > s.size()) return line;
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return line;
            // Each continuation byte adds six bits: C3 A9 starts with 3, and (3 << 6) | 0x29 gives
            // 0xE9.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Smallest code point allowed for each length, indexed by len, to refuse overlong forms:
        // C0 AF decodes to 0x2F, below k_min[2] = 0x80. The first two entries only fill the index.
        // The test below also refuses UTF-16 surrogates and anything past 0x10FFFF, the end of
        // Unicode.
        static constexpr uint32_t k_min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < k_min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return line;
        i += len;
    }
    return 0;
}

// Failures to open, read, guard or parse the text all come out as std::runtime_error with the file
// name in the message, so callers need not know the parser's syntax error type.
TomlDoc parse_file(const fs::path& path) {
    const std::string name = path.string();
    std::error_code ec;
    // The reader would size its buffer from a folder's "length"; refuse it as
    // the reader refuses a file it cannot open.
    if (fs::is_directory(path, ec)) throw std::runtime_error("toml::parse: file open error -> " + name);
    // A FIFO in the file's place is refused as a file that does not open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(psx::open_input_file(path.c_str()), &std::fclose);
    if (!in) throw std::runtime_error("toml::parse: file open error -> " + name);
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in.get())) > 0;) {
        text.append(buf, n);
        // Tested after each chunk instead of asking for the file size up front, so memory use
        // stays within one 64 KiB buffer of the limit whatever the file reports as its length.
        if (static_cast<std::streamoff>(text.size()) > k_max_file_bytes)
            throw std::runtime_error(fmt::format("{}: file is larger than {} bytes", name, k_max_file_bytes));
    }
    // fread returns 0 both at the end and on an error; without this test a file cut short by a
    // read error would be parsed as if it were whole.
    if (std::ferror(in.get())) throw std::runtime_error("toml::parse: file read error -> " + name);
    if (const std::string reason = toml_text_guard(text); !reason.empty())
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", name, reason));
    try {
        return toml_parse_text(std::move(text), name);
    } catch (const TomlSyntaxError& e) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", toml_printable(name), e.what()));
    }
}

// What the block readers share: the name used in messages and the folder that relative paths start
// from. root is empty until load_game_config has found the project root, so path_of is of use only
// after that.
struct Reader {
    std::string file;  // absolute path of game.toml, narrow
    fs::path root;     // project root

    // Linux stand-in: a relative path written with '\' (a game.toml made on
    // Windows) takes '/' instead; absolute Windows forms are left as written.
    fs::path path_of(const std::string& text) const {
        fs::path p(text);
        if (!host_path_is_absolute(p)) {
            std::string t = text;
            for (char& c : t)
                if (c == '\\') c = '/';
            p = fs::path(t);
        }
        return host_resolve(root, p);
    }
};

// The file-name part of a program path as written (either separator).
std::string file_name_part(const std::string& text) {
    const size_t sep = text.find_last_of("/\\");
    std::string name = sep == std::string::npos ? text : text.substr(sep + 1);
    // Handles a drive prefix with no separator: "C:GAME.EXE" becomes "GAME.EXE". With a separator
    // present, the cut above has already removed the drive.
    if (sep == std::string::npos && name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    return name;
}

// Returns the program path exactly as written, because read_codegen derives the default output
// stem from that text and not from the resolved path.
std::string read_game(const Reader& r, const TomlValue& doc, GameConfig& gc) {
    // [game] wins when both blocks exist; [program] is only looked at without it.
    const char* key = doc.contains("game") ? "game" : doc.contains("program") ? "program" : nullptr;
    if (!key) throw std::runtime_error(fmt::format("{}: missing [game] (or [program]) block", r.file));
    const TomlValue g = toml_find(doc, key);

    gc.name = toml_find<std::string>(g, "name");
    opt(g, "id", gc.id);
    opt(g, "region", gc.region);
    if (g.contains("players")) gc.players = low32(toml_find<int64_t>(g, "players"));
    std::string exe_text;
    if (g.contains("exe"))
        exe_text = toml_find<std::string>(g, "exe");
    else if (g.contains("rom"))
        exe_text = toml_find<std::string>(g, "rom");
    else
        throw std::runtime_error(fmt::format("{}: [game] missing 'exe' or 'rom' field", r.file));
    gc.exe_path = r.path_of(exe_text);

    const auto load = hex_key(g, "load_address", "game.load_address");
    const auto entry = hex_key(g, "entry_pc", "game.entry_pc");
    const auto text = hex_key(g, "text_size", "game.text_size");
    const auto stack = hex_key(g, "stack_base", "game.stack_base");
    std::optional<Kelvane::PS1ExeHeader> header;
    // The executable is opened only when at least one of the four numbers is absent, so a
    // game.toml that gives all four loads without it.
    if (!load || !entry || !text || !stack) {
        std::string err;  // an unreadable executable only means no header values
        if (auto exe = Kelvane::PS1ExeParser::parse_file(gc.exe_path.string(), err)) header = exe->exe_header;
    }
    if (load)
        gc.load_address = *load;
    else if (header)
        gc.load_address = header->load_address();
    else
        throw std::runtime_error(
            "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
    // Takes the key, then the header, then the load address. Unlike load_address and text_size, a
    // missing entry point is no error, but it needs gc.load_address to be set already.
    gc.entry_pc = entry ? *entry : header ? header->initial_pc() : gc.load_address;
    // A size from the header is rounded up to a multiple of 4096, so 0x12345 becomes 0x13000. A
    // size given in game.toml is taken as written.
    if (text)
        gc.text_size = *text;
    else if (header)
        gc.text_size = static_cast<uint32_t>((uint64_t(header->text_size()) + 4095u) & ~uint64_t(4095u));
    else
        throw std::runtime_error("game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
    // A zero in the header's stack word counts as no stack given, and the default applies.
    if (stack)
        gc.stack_base = *stack;
    else if (header && header->word(0x30) != 0)
        gc.stack_base = header->word(0x30);
    else
        gc.stack_base = k_default_stack_base;

    // discs takes precedence, and disc is then not read. A single disc becomes a list of one, so
    // users of the configuration deal with one form.
    if (g.contains("discs")) {
        for (const auto& d : toml_find<std::vector<std::string>>(g, "discs")) gc.discs.push_back(r.path_of(d));
    } else if (g.contains("disc")) {
        gc.discs.push_back(r.path_of(toml_find<std::string>(g, "disc")));
    }
    opt(g, "disc_serials", gc.disc_serials);
    // The separate flag keeps a CRC of 0 apart from no CRC at all.
    if (const auto crc = hex_key(g, "disc_crc", "game.disc_crc")) {
        gc.has_disc_crc = true;
        gc.disc_crc = *crc;
    }
    // Stored in lower case, so the same digest typed in capitals gives the same string. The disc
    // fingerprints in read_netplay are treated alike.
    if (g.contains("disc_sha1")) gc.disc_sha1 = lower(toml_find<std::string>(g, "disc_sha1"));
    return exe_text;
}

// The whole block is optional; without it the netplay members keep their defaults.
void read_netplay(const TomlValue& doc, GameConfig& gc) {
    if (!doc.contains("netplay")) return;
    const TomlValue n = toml_find(doc, "netplay");
    opt(n, "content_negotiation", gc.content_negotiation);
    opt(n, "require_cue", gc.require_cue);
    if (n.contains("required_tracks")) gc.required_tracks = low32(toml_find<int64_t>(n, "required_tracks"));
    // As with the disc CRC, a flag records presence, so a lead-out position of 0 is still a
    // requirement.
    if (n.contains("required_leadout_lba")) {
        gc.has_required_leadout_lba = true;
        gc.required_leadout_lba = low32(toml_find<int64_t>(n, "required_leadout_lba"));
    }
    // The single fingerprint and the list below are stored apart; setting one does not fill the
    // other.
    if (n.contains("required_disc_fp")) gc.required_disc_fp = lower(toml_find<std::string>(n, "required_disc_fp"));
    if (n.contains("required_disc_fps")) {
        for (auto& fp : toml_find<std::vector<std::string>>(n, "required_disc_fps"))
            gc.required_disc_fps.push_back(lower(fp));
    }
    read_split_screen(n, gc);
}

// Patches are kept in file order. Each must pass every check before it is stored, and two sets
// catch duplicates, one by exact id and one by physical address.
void read_patches(const Reader& r, const TomlValue& cg, GameConfig& gc) {
    if (!cg.contains("patch")) return;
    std::unordered_set<std::string> ids;
    std::unordered_set<uint32_t> physical;
    for (const TomlValue& e : toml_find(cg, "patch").as_array()) {
        CodegenPatch p;
        p.id = toml_find<std::string>(e, "id");
        p.address = parse_hex(toml_find<std::string>(e, "address"), "codegen.patch.address");
        p.expected = parse_hex(toml_find<std::string>(e, "expected"), "codegen.patch.expected");
        p.replacement = parse_hex(toml_find<std::string>(e, "replacement"), "codegen.patch.replacement");
        opt(e, "note", p.note);
        if (p.id.empty()) throw std::runtime_error("codegen.patch.id must not be empty");
        // MIPS instructions are four bytes long, so the two low bits must be zero: 0x80010004
        // passes, 0x80010002 is refused.
        if (p.address & 3u)
            throw std::runtime_error(fmt::format("{}: codegen patch '{}' address 0x{:08X} is not instruction-aligned",
                                                 r.file, p.id, p.address));
        if (!ids.insert(p.id).second)
            throw std::runtime_error(fmt::format("{}: duplicate [[codegen.patch]] id '{}'", r.file, p.id));
        // Only the duplicate test uses the masked address; p.address keeps its segment. Patches at
        // 0x80010000 and 0xA0010000 collide here as 0x00010000.
        const uint32_t phys = p.address & 0x1FFFFFFFu;
        if (!physical.insert(phys).second)
            throw std::runtime_error(fmt::format(
                "{}: duplicate [[codegen.patch]] physical address 0x{:08X} (KUSEG/KSEG aliases are one site)", r.file,
                phys));
        gc.patches.push_back(std::move(p));
    }
}

// Reads [codegen], which must exist and name its seeds, and also picks up the few members that
// come from [video] and [data_shards], both optional.
void read_codegen(const Reader& r, const TomlValue& doc, const std::string& exe_text, GameConfig& gc) {
    if (!doc.contains("codegen")) throw std::runtime_error(fmt::format("{}: missing [codegen] block", r.file));
    const TomlValue cg = toml_find(doc, "codegen");
    if (!cg.contains("seeds")) throw std::runtime_error(fmt::format("{}: [codegen] missing 'seeds' field", r.file));
    gc.seeds = r.path_of(toml_find<std::string>(cg, "seeds"));
    if (cg.contains("bios_thunks")) gc.bios_thunks = r.path_of(toml_find<std::string>(cg, "bios_thunks"));
    if (cg.contains("bios_config")) gc.bios_config = r.path_of(toml_find<std::string>(cg, "bios_config"));
    gc.out_dir = r.path_of(cg.contains("out_dir") ? toml_find<std::string>(cg, "out_dir") : std::string("generated"));
    opt(cg, "strict", gc.strict);
    opt(cg, "discovery", gc.discovery);
    if (gc.discovery != "whole-image" && gc.discovery != "reachable")
        throw std::runtime_error(fmt::format("{}: [codegen].discovery must be 'whole-image' or 'reachable'", r.file));
    // An explicit stem is used verbatim. The derived one loses only a .bin or .exe ending, so
    // "MAIN.PSX" would stay as it is.
    if (cg.contains("out_stem"))
        gc.out_stem = toml_find<std::string>(cg, "out_stem");
    else
        gc.out_stem = derive_out_stem(file_name_part(exe_text));
    read_patches(r, cg, gc);

    if (doc.contains("video")) opt(toml_find(doc, "video"), "offer_vulkan", gc.offer_vulkan);
    if (doc.contains("data_shards"))
        hex_list(toml_find(doc, "data_shards"), "funcs", "data_shards.funcs", gc.data_shard_funcs);

    std::vector<uint32_t> sites;
    hex_list(cg, "mod_instruction_sites", "codegen.mod_instruction_sites", sites);
    // The sites go through a local list so that each is checked before it is stored. The mask
    // covers the two alignment bits and address bits 23 to 28: 0x80010004 passes, while 0x80800000
    // fails on bit 23.
    for (const uint32_t s : sites) {
        // Word-aligned, KUSEG/KSEG0/KSEG1, within the 8 MiB of main RAM.
        if (s >= 0xC0000000u || (s & 0x1F800003u)) throw std::runtime_error("mod instruction site must be aligned main RAM");
        gc.mod_instruction_sites.push_back(s);
    }
    hex_list(cg, "mod_function_entry_funcs", "codegen.mod_function_entry_funcs", gc.mod_function_entry_funcs);
    hex_list(cg, "hot_funcs", "codegen.hot_funcs", gc.hot_funcs);
    opt(cg, "load_charge_batch", gc.load_charge_batch);
    hex_list(cg, "load_charge_batch_funcs", "codegen.load_charge_batch_funcs", gc.load_charge_batch_funcs);
    // Batching switched on without a list of its own covers the hot functions, so both lists must
    // be read before this line. An explicit list is used alone and not merged with hot_funcs.
    if (gc.load_charge_batch && gc.load_charge_batch_funcs.empty()) gc.load_charge_batch_funcs = gc.hot_funcs;
}

void read_load_accel(const Reader& r, const TomlValue& doc, GameConfig& gc) {
    if (!doc.contains("load_accel")) return;
    const TomlValue la = toml_find(doc, "load_accel");
    if (!la.contains("vsync_query")) return;
    const TomlValue vq = toml_find(la, "vsync_query");
    // Ties each key to its label and its GameConfig member, so that the presence count and the
    // assignment below walk the same table. A sixth entry would also need the count of 5 below
    // changed.
    static constexpr struct {
        const char* key;
        const char* label;
        uint32_t GameConfig::*member;
    } k_words[] = {
        {"func", "load_accel.vsync_query.func", &GameConfig::vsync_query_func},
        {"counter_addr", "load_accel.vsync_query.counter_addr", &GameConfig::vsync_query_counter_addr},
        {"gpustat_ptr_addr", "load_accel.vsync_query.gpustat_ptr_addr", &GameConfig::vsync_query_gpustat_ptr_addr},
        {"timer1_ptr_addr", "load_accel.vsync_query.timer1_ptr_addr", &GameConfig::vsync_query_timer1_ptr_addr},
        {"timer1_cache_addr", "load_accel.vsync_query.timer1_cache_addr",
         &GameConfig::vsync_query_timer1_cache_addr},
    };
    // The five addresses work only as a set. With none present the function returns and the
    // event_horizon keys are not read either; with one to four present it throws.
    int present = 0;
    for (const auto& w : k_words) present += vq.contains(w.key) ? 1 : 0;
    if (present == 0) return;
    if (present != 5)
        throw std::runtime_error(fmt::format("{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, "
                                             "timer1_ptr_addr, and timer1_cache_addr must be set together",
                                             r.file));
    for (const auto& w : k_words) gc.*w.member = parse_hex(toml_find<std::string>(vq, w.key), w.label);
    hex_list(vq, "event_horizon_sites", "load_accel.vsync_query.event_horizon_sites", gc.event_horizon_sites);
    hex_list(vq, "event_horizon_extra_sites", "load_accel.vsync_query.event_horizon_extra_sites",
             gc.event_horizon_extra_sites);
    opt(vq, "event_horizon_any", gc.event_horizon_any);
}

}  // namespace

// Returns the reason for refusing a text, and parse_file takes an empty string as a pass. Line
// length, UTF-8 and nesting are checked in that order, and the first problem found is the one
// reported.
std::string toml_text_guard(const std::string& text) {
    size_t line = 1;
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline. Its end is then the end of the text, and start moves
        // past the size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        if (end - start > k_max_config_toml_line_bytes)
            return fmt::format("line {} is longer than {} bytes", line, k_max_config_toml_line_bytes);
        start = end + 1;
    }
    if (const size_t line = bad_utf8_line(text)) return fmt::format("invalid UTF-8 on line {}", line);
    // Runs last, so the nesting scan sees only well-formed UTF-8 in lines of limited length.
    return toml_nesting_problem(text);
}

// Gives other loaders the same guarded path, so a BIOS profile meets the same size, encoding and
// nesting limits as a game.toml.
TomlDoc parse_config_toml(const fs::path& path) { return parse_file(path); }

GameConfig load_game_config(const fs::path& path) {
    GameConfig gc;
    gc.config_path = host_path_is_absolute(path) ? path : fs::absolute(path);
    Reader r{gc.config_path.string(), {}};
    std::error_code ec;
    // With the error_code overload any failed lookup, not just an absent file, ends in the same
    // "not found" message. A folder passes this test and is refused in parse_file.
    const fs::file_status st = fs::status(gc.config_path, ec);
    if (ec || st.type() == fs::file_type::not_found)
        throw std::runtime_error(fmt::format("game config not found: {}", r.file));
    gc.project_root = find_project_root(gc.config_path);
    r.root = gc.project_root;

    const TomlDoc doc = parse_file(gc.config_path);
    const std::string exe_text = read_game(r, doc, gc);
    read_netplay(doc, gc);
    read_codegen(r, doc, exe_text, gc);
    read_load_accel(r, doc, gc);
    read_widescreen(r.file, doc, gc);
    gc.runtime = parse_runtime_block(doc, gc.project_root);
    read_draw_distance(r.file, doc, gc);
    // The mere presence of the table is an error, even an empty one, so old files fail with an
    // explanation instead of having their presets silently ignored.
    if (doc.contains("quality"))
        throw std::runtime_error(fmt::format(
            "{}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
            "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image "
            "Filtering mods, docs/config_schema.md)",
            r.file));
    read_mod_immediate(r.file, doc, gc);
    return gc;
}

}  // namespace Kelvane
