#pragma once
// One conversion command: the argument vector handed to the child (never a
// shell) and the temporary files made for it, which the job removes when it
// ends. Text() is the joined line that logs and tests show.
#include <string>
#include <vector>

#include "platform/Redirector.h"

struct CTranscoderCommand {
  std::vector<std::string> Arguments;
  std::vector<std::string> TempFiles;

  bool Empty() const { return Arguments.empty(); }
  std::string Text() const { return CRedirector::JoinCommandLine(Arguments); }
  bool SubtitleInput = false;  // a subtitle side file is the second input
};

class CDevicesTranscoder;

// Splits a template or option text into arguments: blanks separate, double
// quotes group (and vanish), \" inside quotes is a quote.
std::vector<std::string> SplitTranscoderArguments(const std::string& text);
// The transcoder's template with its placeholders filled: ?EXEPATH/ by
// `exePath`, ?OUTPATH by `output`, ?INPATH, ?PARAMS and ?ADDPARAMS by their arguments.
CTranscoderCommand FillTranscoderTemplate(const CDevicesTranscoder& transcoder, const std::string& exePath,
                                          const std::vector<std::string>& input, const std::string& output,
                                          const std::vector<std::string>& params,
                                          const std::vector<std::string>& additional);
