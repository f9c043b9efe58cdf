#pragma once
// The positions a frame thumbnail is tried at, shared by the ffmpeg program's
// runs and the decoding in process.
#include <cstdint>
#include <vector>

namespace vxm::ffmpeg {

struct SThumbnailTry {
  int seconds;   // before the position rule
  bool verbose;  // the program's last automatic try shows its output
};

// Video (11): a given position (capped at the duration), else the automatic
// ones from the duration (microseconds), the last verbose. Music (10): 0.
// Other types: none.
std::vector<SThumbnailTry> ThumbnailTries(int type, int64_t duration, int position);
// The position rule of every try: negative 0; beyond 600 s a tenth.
int ThumbnailPosition(int seconds);

}  // namespace vxm::ffmpeg
