// A BIOS profile: the TOML file that describes one BIOS image for the code
// generator and the runtime. It describes an image, not a preference, so it
// holds no runtime options.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kelvane {

struct BiosVectorTable {
    uint32_t ram_addr = 0;
    int32_t index_reg = 0;
    uint32_t table_rom_addr = 0;
    int32_t table_count = 0;
    uint32_t table_ram_addr = 0;
};

struct BiosAlias {
    uint32_t ram_addr = 0;
    uint32_t target_key = 0;
};

struct BiosAddrCopy {
    std::string name;
    uint32_t rom_lo = 0;
    uint32_t rom_hi = 0;
    uint32_t ram_lo = 0;
    uint32_t runtime_base = 0;
    bool dispatch_from_ram = false;  // "ram" true, "rom" false
    bool kernel_bless = false;
};

struct BiosInstallSlot {
    uint32_t ram_addr = 0;
    uint32_t len = 16;
    int32_t resume = 0;  // 0 jalr, 1 fallthrough, 2 none
};

struct BiosConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;
    std::string name;
    std::string id;
    std::filesystem::path rom;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    std::string sha256;
    bool redistributable = false;
    std::filesystem::path seeds;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string out_stem;
    std::vector<BiosVectorTable> vectors;
    std::vector<BiosAlias> aliases;
    std::vector<BiosAddrCopy> copies;
    std::vector<BiosInstallSlot> install_slots;
    uint32_t shell_entry_phys = 0;   // non-zero enables the boot skip
    uint32_t deliver_event_ret = 0;  // non-zero enables the kernel-call tier
};

// Throws std::runtime_error (most messages begin with the absolute path) or
// the TOML reader's own type and lookup errors.
BiosConfig load_bios_config(const std::filesystem::path& path);

// A BIOS dump near `path` matching its model, or `path` unchanged. The front
// end owns it.
std::filesystem::path resolve_bios_rom(const std::filesystem::path& path);

}  // namespace Kelvane
