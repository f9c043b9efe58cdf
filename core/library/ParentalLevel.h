#pragma once
// The parental level a listing applies for a client: its level in force,
// held to 0 (no limit) .. 7 whatever the device record stores.
#include <algorithm>

#include "core/db/DBFuncs.h"

namespace vxm {

inline int ParentalLevel(const CDBDevice* device) {
  return std::clamp(CDBFuncs::GetDeviceParentalLevel(device), 0, 7);
}

}  // namespace vxm
