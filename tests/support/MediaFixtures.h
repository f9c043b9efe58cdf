#pragma once
// Small media files made with the ffmpeg program, for tests. Each returns the
// path of the new file in `folder`, or "" when ffmpeg is missing or failed
// (tests then GTEST_SKIP).
#include <string>

namespace vxmtest {

bool HaveFfmpeg();
// One second of a 440 Hz tone as MP3 with title/artist/album/genre/track tags.
std::string MakeMp3(const std::string& folder, const std::string& name = "tone.mp3");
// One second of 64x48 H.264 video with AAC audio in MP4.
std::string MakeMp4(const std::string& folder, const std::string& name = "clip.mp4");
// A 64x48 picture.
std::string MakeJpeg(const std::string& folder, const std::string& name = "picture.jpg");
std::string MakePng(const std::string& folder, const std::string& name = "picture.png");

}  // namespace vxmtest
