#pragma once
// The status page's markup: the section captions and the System and Files
// bodies, from one refresh's figures. Every text from the database or the
// string table is escaped; the links carry the tags the page acts on
// ("FS-<folder>", "ClearFailedFiles"). Any thread.
#include <QString>

struct CStatusFigures;

class CStatusMarkup {
public:
  static constexpr const char* kGreen = "#00AA00";
  static constexpr const char* kRed = "#AA0000";
  static constexpr const char* kBlue = "#0000AA";

  // The caption of a section from its string.
  static QString FormatCaption(int textId);
  static QString FormatSystemStatus(const CStatusFigures& figures);
  static QString FormatFilesStatus(const CStatusFigures& figures);

  // Shared with the streaming and transcoding bodies.
  static QString Coloured(const char* colour, const QString& text);
  static QString Text(int textId);
  static QString Number(int64_t value);
};
