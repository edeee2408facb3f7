// Host path helpers shared by the configuration loaders, the disc code and the
// front end. Windows path forms are recognised so configuration files written
// there keep their meaning; a leading '/' is absolute as on every POSIX host.
#pragma once
#include <filesystem>
#include <system_error>

namespace Kelvane {

bool host_path_is_absolute(const std::filesystem::path& p);
// Never throws; errors go to ec.
std::filesystem::path host_absolute(const std::filesystem::path& p, std::error_code& ec);
// Throws the file-system error when the absolute conversion fails.
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& p);
std::filesystem::path find_project_root(const std::filesystem::path& file);

}  // namespace Kelvane
