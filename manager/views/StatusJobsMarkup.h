#pragma once
// The status page's Streaming and Transcoding bodies from one refresh's
// figures: one line per visible stream and per job (newest first), the job
// links tagged "TS-", "TR-", "TG-" and "TP-" with the job's ID. Titles and
// device names are escaped. Any thread.
#include <QString>

struct CStatusFigures;
class CDBTranscoding;

class CStatusJobsMarkup {
public:
  // Type icons are left out from this many jobs on.
  static constexpr size_t kIconJobLimit = 100;

  static QString FormatStreamingStatus(const CStatusFigures& figures);
  static QString FormatTranscodingStatus(const CStatusFigures& figures);
  // One job's line; `icons` whether the type icon is shown.
  static QString JobLine(const CDBTranscoding& job, bool icons);
};
