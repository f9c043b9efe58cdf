#pragma once
// The font cache the subtitle filter of ffmpeg needs. libass finds fonts
// through fontconfig here, so the cache counts as present when fontconfig
// lists a font; the warm-up is one short ffmpeg run that draws a sample
// subtitle made here, in a private temporary folder removed afterwards.
// Both block: call them on a worker, never on the GUI thread.
#include <chrono>
#include <string>

class CFontCache {
public:
  static constexpr std::chrono::seconds kListLimit{20};
  static constexpr std::chrono::seconds kWarmUpLimit{600};

  // True when "fc-list -q" reports at least one font.
  static bool IsPresent();
  // Runs `ffmpeg` (a path, or a name looked up on PATH) over the sample;
  // true when it ran to its end. Nothing stays in the temporary folder.
  static bool WarmUp(const std::string& ffmpeg);
  // The ffmpeg of the transcoders folder when it is there, else "ffmpeg".
  static std::string FfmpegOf(const std::string& transcodersFolder);
};
