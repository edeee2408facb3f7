// The resident pack registry shared by preparation and the reports.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/cdrom/pack/resident_pack.h"

namespace Kelvane {

struct ResidentRecord {
    std::string title, format, state, error, path;
    std::unique_ptr<PSXResidentPack> pack;
    double ms = 0;
};

// One record per (title, format); only grows, apart from the test reset.
std::vector<ResidentRecord>& resident_records();

}  // namespace Kelvane
