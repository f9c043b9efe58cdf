#pragma once
// The pixel format FFmpeg's JPEG decoder gives a picture, read from the
// picture's header (its frame marker and the segments before it) instead of
// decoding it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vxm {

// The AVPixelFormat of the JPEG bytes `data` (the start of the file, up to and
// including the frame marker): 8-bit gray or full-range YUV 4:2:0, 4:2:2,
// 4:4:4, 4:4:0 or 4:1:1 of a baseline, extended or progressive picture.
// -1 for anything else (another coding, colour transform or sampling, a
// truncated header), which only a decode can tell.
int JpegHeaderPixelFormat(const uint8_t* data, size_t size);
// The same for the file at `path`, reading at most its first 256 KB; -1 when unreadable.
int JpegFilePixelFormat(const std::string& path);

}  // namespace vxm
