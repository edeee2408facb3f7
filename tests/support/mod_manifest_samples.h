// Sample manifests of mod packages, shared by the manifest tests and the
// fuzz seeds.
#pragma once
#include <filesystem>
#include <string>

namespace kelvane_test {

// The overlay payload the samples name ("payload/a.bin").
inline constexpr const char* k_mod_sample_payload = "OVERLAY-PAYLOAD";
// A feature-style package using every construct that format version `v` allows.
std::string feature_package(int v);
// A package without features (with a derived disc) for format version `v`.
std::string legacy_package(int v);
// The payload and the delta file the samples name, under `dir`.
void write_mod_sample_files(const std::filesystem::path& dir);

}  // namespace kelvane_test
