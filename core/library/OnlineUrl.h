#pragma once
// The network schemes an online item's address may use. The conversion input
// and the media answer's source check share this one list, so an address that
// can be converted is also served.
#include <string_view>

namespace vxm {

// True when `path` begins with one of the schemes (any letter case).
bool IsOnlineUrl(std::string_view path);

}  // namespace vxm
