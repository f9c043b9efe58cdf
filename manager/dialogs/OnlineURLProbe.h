#pragma once
// One probe of a network address on a CThreadFileInformation worker, waited
// for by the GUI thread behind a modal progress dialog: the window keeps
// painting and its timers keep running, the user may cancel, and the worker
// is always stopped and joined before Run returns. GUI thread only.
#include <QString>

#include "core/info/FFmpegHelper.h"

class CDBItemFile;
class QWidget;

class COnlineURLProbe {
public:
  enum EOutcome { kFinished, kTimedOut, kCancelled };

  // The wait gives up after `limits.limitMs`; the worker's own limit is a
  // little longer, so a silent address always ends as kTimedOut.
  explicit COnlineURLProbe(const CFFmpegHelper::SURLProbeLimits& limits) : m_limits(limits) {}

  // Probes `url` into `item` (the worker's until Run returns).
  EOutcome Run(const std::string& url, CDBItemFile& item, QWidget* parent);

private:
  CFFmpegHelper::SURLProbeLimits m_limits;
};
