#pragma once
// The redirector of the media-information ffmpeg runs: output goes into the
// console buffer of one CFFmpegHelper, under the helper's output mutex.
#include "platform/Redirector.h"

class CFFmpegHelper;

class CFfmpegRedirector : public CRedirector {
public:
  explicit CFfmpegRedirector(CFFmpegHelper* helper = nullptr) : m_pHelper(helper) {}
  ~CFfmpegRedirector() override { Close(); }

  CFFmpegHelper* m_pHelper;  // not owned; null: output is dropped

protected:
  void OnOutput(const std::string& text) override;
  void OnError(const std::string& text) override;
};
