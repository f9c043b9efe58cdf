// Subtitle conversions: text subtitles in this process, what the libraries
// here cannot convert by the ffmpeg program.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/SubtitleConverter.h"
#include "kit/LogManager.h"
#include "platform/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using EResult = CSubtitleConverter::EResult;

// The default result is kUnsupported, so an attempt that never started is passed on to the
// program. The path is filled only when the converter reported kMade and the file has content.
struct SAttempt {
  EResult result = EResult::kUnsupported;
  std::string path;  // the ASS file when made
  long long elapsedMs = 0;
};

// Guards against a conversion that reports success but wrote nothing.
bool HasContent(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Why a side file is not read in this process ("" when it may be): a FIFO or
// device would block the reading, and a large file would be held whole. A
// file that is not there fails to open, as in the program.
std::string NotReadHere(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return std::string();
  // stat follows symbolic links, so a link to a device is refused like the device itself.
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  // A file of exactly kMaxFileBytes is still read here.
  if (st.st_size > CSubtitleConverter::kMaxFileBytes) return "a file over 4 MB";
  return std::string();
}

// The conversion in this process into a new temporary file; kUnsupported
// (logged) leaves it to the program.
SAttempt ConvertHere(CFFmpegHelper& helper, const CSubtitleConverter::SInput& input, int limitMs,
                     const std::string& what) {
  // Returned unchanged when the functions cannot be bound, which sends the caller to the program.
  SAttempt attempt;
  const SFFmpegSubtitles* api = helper.Subtitles();
  if (!api) return attempt;
  const std::string output = vxm::MakeTempFile("VXM", ".vxms");
  // From here on a failure is final unless the converter itself says kUnsupported. Without a
  // temporary file the program would have nowhere to write either.
  attempt.result = EResult::kNone;
  if (output.empty()) return attempt;
  LOG_VXMM(LOG_FINEST, "Trying to read in subtitles in this process: %s", what.c_str());
  const auto start = Clock::now();
  // The deadline is an absolute time taken from the same start as the logged duration, and the
  // test limit applies here as it does to program runs.
  CSubtitleConverter converter(helper, *api, start + std::chrono::milliseconds(CFFmpegHelper::RunLimit(limitMs)));
  attempt.result = converter.Convert(input, output);
  attempt.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // If the result is kMade but the file is empty, the path stays empty and the file is removed.
  // The result is still kMade, so the program is not tried and the caller logs a failure.
  if (attempt.result == EResult::kMade && HasContent(output))
    attempt.path = output;
  else
    std::remove(output.c_str());
  if (attempt.result == EResult::kUnsupported)
    LOG_VXMM(LOG_WARNING, "Subtitles left to the ffmpeg program (%s): %s", converter.Reason().c_str(), what.c_str());
  else if (attempt.path.empty())
    LOG_VXMM(LOG_FINE, "No subtitles read in (%s): %s", converter.Reason().c_str(), what.c_str());
  return attempt;
}

}  // namespace

// Works like Decoding but keeps its own state, so a function missing for subtitles does not stop
// thumbnails from being decoded in this process, nor the other way round.
const SFFmpegSubtitles* CFFmpegHelper::Subtitles() {
  if (m_subtitlesBound == EBound::kNotYet && InitializeForFiles()) {
    const char* missing = nullptr;
    const bool bound = m_subtitles.Bind(m_hLibraries[kAvCodec], m_hLibraries[kAvFormat], m_hLibraries[kAvUtil], missing);
    m_subtitlesBound = bound ? EBound::kBound : EBound::kMissing;
    if (!bound)
      LOG_VXMM(LOG_WARNING, "Unable to load function: %s; subtitles are converted by the ffmpeg program", missing);
  }
  return m_subtitlesBound == EBound::kBound ? &m_subtitles : nullptr;
}

// For a stream inside a media file. The program runs only after kUnsupported; a conversion that
// was tried and gave nothing is not repeated, which would cost a second time limit.
void CFFmpegHelper::ConvertSubtitles(std::string& outPath, int streamIndex, const std::string& mediaPath) {
  outPath.clear();
  const std::string what = vxm::Format("%s (%d)", mediaPath.c_str(), streamIndex);
  const SAttempt attempt = ConvertHere(*this, {mediaPath, nullptr, streamIndex, ""}, kEmbeddedSubtitlesLimitMs, what);
  if (attempt.result == EResult::kUnsupported) return ConvertSubtitlesByProgram(outPath, streamIndex, mediaPath);
  outPath = attempt.path;
  if (!outPath.empty())
    LOG_VXMM(LOG_INFO, "Read in subtitles in %lld ms for: %s (%d)", attempt.elapsedMs, mediaPath.c_str(), streamIndex);
  else
    LOG_VXMM(LOG_SEVERE, "Failed to read in subtitles for: %s (%d)", mediaPath.c_str(), streamIndex);
}

// For a subtitle file of its own. The check of the file comes before the converter, since opening
// a FIFO could block where no deadline is looked at.
void CFFmpegHelper::ConvertSubtitles(std::string& outPath, const std::string& subtitlePath, int subtitleType,
                                     bool forceFormat, int codePage) {
  outPath.clear();
  const std::string refused = NotReadHere(subtitlePath);
  SAttempt attempt;
  if (refused.empty()) {
    // No stream index applies to a separate file, hence -1. The format is nullptr unless the
    // caller forces it and the kind is in the table.
    const CSubtitleConverter::SInput input{subtitlePath, forceFormat ? SubtitleInputFormat(subtitleType) : nullptr,
                                           -1, CDBFuncs::GetCodePageName(codePage)};
    attempt = ConvertHere(*this, input, kExternalSubtitlesLimitMs, subtitlePath);
  } else {
    LOG_VXMM(LOG_WARNING, "Subtitles left to the ffmpeg program (%s): %s", refused.c_str(), subtitlePath.c_str());
  }
  // A refused file arrives here too: its attempt was never filled and still holds the default
  // kUnsupported.
  if (attempt.result == EResult::kUnsupported)
    return ConvertSubtitlesByProgram(outPath, subtitlePath, subtitleType, forceFormat, codePage);
  outPath = attempt.path;
  if (!outPath.empty())
    LOG_VXMM(LOG_INFO, "Read in subtitles in %lld ms for: %s", attempt.elapsedMs, subtitlePath.c_str());
  else
    LOG_VXMM(LOG_SEVERE, "Failed to read in subtitles for: %s", subtitlePath.c_str());
}
