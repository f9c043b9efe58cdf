// The whole command of a file conversion: the transcoder's template split
// into arguments (honouring quotes) before its placeholders are filled, so no
// path or device name can change what the arguments are.
#include <unistd.h>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/info/FFmpegHelper.h"
#include "kit/LogManager.h"

namespace {

using Args = std::vector<std::string>;

// Splits at blanks; double quotes group and vanish, \" inside them is a quote.
Args SplitArguments(const std::string& text) {
  Args args;
  std::string current;
  bool quoted = false, have = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      current += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (have || !current.empty()) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current += c;
    }
  }
  if (have || !current.empty()) args.push_back(current);
  return args;
}

std::string Joined(const Args& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

struct SPlaceholders {
  std::string exePath;  // with a trailing '/'
  Args input;
  std::string output;
  Args additional;
  Args params;
};

// One template argument: a placeholder standing alone becomes its arguments;
// inside a larger argument it is replaced by its text.
void Expand(const std::string& arg, const SPlaceholders& p, Args& out) {
  const std::pair<const char*, const Args*> lists[] = {
      {"?INPATH", &p.input}, {"?ADDPARAMS", &p.additional}, {"?PARAMS", &p.params}};
  for (const auto& [name, list] : lists) {
    if (arg == name) {
      out.insert(out.end(), list->begin(), list->end());
      return;
    }
  }
  std::string text = arg;
  // Device files name the program folder with either separator after it; a
  // bare "?EXEPATH" stays as written.
  vxm::ReplaceAll(text, "?EXEPATH/", p.exePath);
  vxm::ReplaceAll(text, "?EXEPATH\\", p.exePath);
  vxm::ReplaceAll(text, "?OUTPATH", p.output);
  for (const auto& [name, list] : lists) vxm::ReplaceAll(text, name, Joined(*list));
  out.push_back(text);
}

void AppendAdditional(const CDevicesTranscoder& t, const std::string& id, const char* what, Args& out) {
  if (id.empty()) return;
  const auto it = t.Additional.find(id);
  if (it == t.Additional.end()) return;
  LOG_VXMM(LOG_FINE, "Found %s additional parameters: %s", what, it->second.c_str());
  const Args args = SplitArguments(it->second);
  out.insert(out.end(), args.begin(), args.end());
}

}  // namespace

std::string CTranscoder::GetExePath() const {
  CDBConfig* config = CDBConfig::GetDB(m_server, false);
  std::string folder = config && config->IsOpen() ? config->GetPathToTranscoders() : std::string();
  if (folder.empty() || access(vxm::PathJoin(folder, "ffmpeg").c_str(), X_OK) != 0) {
    const std::string found = CFFmpegHelper::FfmpegProgram();
    if (!found.empty()) folder = vxm::FolderOf(found);
  }
  return folder.empty() ? std::string() : vxm::WithTrailingSeparator(folder);
}

CTranscoderCommand CTranscoder::BuildCommandLine(CDBItemFile& item, const std::string& outputPath,
                                                 const CDBDevice& device, const CDevicesFormat& format,
                                                 CDevicesFormatChoice& choice, const CDevices& devices) const {
  CTranscoderCommand command;
  const CDevicesTranscoder* transcoder = devices.GetTranscoder(format.Transcoder);
  if (!transcoder) {
    LOG_VXMM(LOG_SEVERE, "Transcoder not found: %s", format.Transcoder.c_str());
    return command;
  }
  SPlaceholders p;
  p.exePath = GetExePath();
  p.input = GetFileInputPath(item, format, choice, device, command);
  p.output = "file:" + outputPath;
  AppendAdditional(*transcoder, choice.VideoCodecID, "video", p.additional);
  AppendAdditional(*transcoder, choice.AudioCodecID, "audio", p.additional);
  AppendAdditional(*transcoder, choice.ImageCodecID, "image", p.additional);
  if (!vxm::EqualsNoCase(transcoder->Id, "ffmpeg")) {
    LOG_VXMM(LOG_SEVERE, "Unknown transcoder: %s", transcoder->Id.c_str());
    return CTranscoderCommand();
  }
  p.params = BuildCommandLineFFmpeg(*transcoder, format, choice, item, device, command);
  for (const std::string& arg : SplitArguments(transcoder->Command)) Expand(arg, p, command.Arguments);
  LOG_VXMM(LOG_INFO, "Transcoder command line: %s", command.Text().c_str());
  return command;
}

// Used by the live capture streams too: the template filled with given parts.
CTranscoderCommand FillTranscoderTemplate(const CDevicesTranscoder& transcoder, const std::string& exePath,
                                          const Args& input, const std::string& output, const Args& params,
                                          const Args& additional) {
  SPlaceholders p{exePath, input, output, additional, params};
  CTranscoderCommand command;
  for (const std::string& arg : SplitArguments(transcoder.Command)) Expand(arg, p, command.Arguments);
  return command;
}

std::vector<std::string> SplitTranscoderArguments(const std::string& text) { return SplitArguments(text); }
