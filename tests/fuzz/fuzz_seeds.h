// Seed inputs for every fuzz target, made by the project's own writers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane_test {

struct FuzzSeed {
    std::string target;  // folder under fuzz/
    std::string name;    // file name in fuzz/<target>/corpus/
    std::vector<uint8_t> bytes;
};

// Cache files of resident disc packs, made by the pack writer.
void add_resident_pack_seeds(std::vector<FuzzSeed>& out);
// Translation files, made by the translation file writer.
void add_text_xlate_seeds(std::vector<FuzzSeed>& out);

// Image patches over a small source.
void add_rom_patch_seeds(std::vector<FuzzSeed>& out);

// Configuration files, a disc to identify and debug-server request lines.
void add_config_seeds(std::vector<FuzzSeed>& out);

// Mod package manifests, as the manifest tests write them.
void add_mod_manifest_seeds(std::vector<FuzzSeed>& out);
void add_mod_state_seeds(std::vector<FuzzSeed>& out);
void add_mod_zip_seeds(std::vector<FuzzSeed>& out);
// Shard manifests, made by the manifest writer.
void add_shard_manifest_seeds(std::vector<FuzzSeed>& out);
// Tracking records of Hashes.ini texture packs, saved by a pack.
void add_hd_hdt1_seeds(std::vector<FuzzSeed>& out);
// DuckStation-layout packs as config.yaml texts and file names, made by the
// pack writer.
void add_duck_pack_seeds(std::vector<FuzzSeed>& out);
// Replacement images, made by the test image writers; the launcher image
// target gets the same pictures.
void add_texture_image_seeds(std::vector<FuzzSeed>& out);
// Post-effect presets, and the INI files the launcher's stores write.
void add_pfx_preset_seeds(std::vector<FuzzSeed>& out);
void add_launcher_ini_seeds(std::vector<FuzzSeed>& out);

// Leaves every device it used at power-on.
std::vector<FuzzSeed> make_fuzz_seeds();

}  // namespace kelvane_test
