/*
 * Tests for fonts through the exit code of fc-list, and fills the font cache by letting ffmpeg
 * render one second of black video with a one-line subtitle. Both child processes run under a time
 * limit.
 */
#include "manager/dialogs/FontCache.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "kit/LogManager.h"
#include "platform/Spawn.h"

namespace {

constexpr const char* kSample =
    "1\n00:00:00,000 --> 00:00:01,000\nVexmira Media\n\n";

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

bool CFontCache::IsPresent() {
  // A run that did not exit by itself counts as no fonts, whatever its code.
  const vxm::CRunOutcome run = vxm::RunWithTimeLimit({"fc-list", "-q"}, kListLimit);
  return run.exited && run.exitCode == 0;
}

std::string CFontCache::FfmpegOf(const std::string& transcodersFolder) {
  if (!transcodersFolder.empty()) {
    std::string path = transcodersFolder;
    if (path.back() != '/') path += '/';
    path += "ffmpeg";
    // Only an executable file is taken; otherwise the bare name leaves the search to PATH.
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "ffmpeg";
}

bool CFontCache::WarmUp(const std::string& ffmpeg) {
  std::string pattern = TempRoot() + "/vxm-fonts-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name from here on.
  if (!mkdtemp(pattern.data())) {
    LOG_VXMM(LOG_SEVERE, "Unable to make a folder for the font cache run");
    return false;
  }
  const std::string folder = pattern;
  const std::string subtitles = folder + "/fonts.srt";
  { std::ofstream(subtitles) << kSample; }
  // The sample's stream is closed by now, so ffmpeg reads the whole text. The null output writes
  // no file.
  const vxm::CRunOutcome run = vxm::RunWithTimeLimit(
      {ffmpeg, "-nostdin", "-v", "error", "-f", "lavfi", "-i", "color=c=black:s=320x240:d=1", "-vf",
       "subtitles=filename='" + subtitles + "'", "-f", "null", "-"},
      kWarmUpLimit);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) LOG_VXMM(LOG_SEVERE, "Unable to delete temp file: %s", folder.c_str());
  return run.exited;
}
