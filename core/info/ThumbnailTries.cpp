#include "core/info/ThumbnailTries.h"

#include <iterator>

namespace vxm::ffmpeg {

std::vector<SThumbnailTry> ThumbnailTries(int type, int64_t duration, int position) {
  if (type == 10) return {{0, false}};
  if (type != 11) return {};
  const int64_t d = duration / 1000000;
  if (position >= 0) return {{d < position ? static_cast<int>(d) : position, false}};
  const struct {
    bool applies;
    int64_t seconds;
  } automatic[] = {{d > 1800, d / 100}, {d > 600, d / 20}, {d > 60, 10}, {d > 0, 1}, {true, 0}};
  std::vector<SThumbnailTry> tries;
  for (size_t i = 0; i < std::size(automatic); ++i)
    if (automatic[i].applies)
      tries.push_back({static_cast<int>(automatic[i].seconds), i + 1 == std::size(automatic)});
  return tries;
}

int ThumbnailPosition(int seconds) {
  if (seconds < 0) return 0;
  return seconds > 600 ? seconds / 10 : seconds;
}

}  // namespace vxm::ffmpeg
