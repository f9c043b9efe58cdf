#include "core/library/OnlineUrl.h"

#include "common/StringUtils.h"

namespace {

constexpr std::string_view kSchemes[] = {"http://", "https://", "mms://", "mmsh://", "rtsp://", "rtmp://"};

}  // namespace

bool vxm::IsOnlineUrl(std::string_view path) {
  for (const std::string_view scheme : kSchemes)
    if (vxm::StartsWithNoCase(path, scheme)) return true;
  return false;
}
