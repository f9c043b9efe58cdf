#pragma once
// Texts the conversion dialogs share: list entries of formats and codecs, the
// source file's line and its streams. GUI thread.
#include <QString>

#include <string>

class CDBItemFile;
class CDBStream;

class CConversionTexts {
public:
  // "<description> (<name>)", or the description alone when both match ignoring case.
  static QString Entry(const std::string& description, const std::string& name);
  // The container in bold and the bitrate (rich text, escaped).
  static QString SourceLine(const CDBItemFile& item);
  // "<codec> [<w>x<h>] <fps>" and " - <description>".
  static QString VideoStream(const CDBStream& stream);
  // "<codec> (<n> channels) <rate> kHz" with the language and description when
  // `details`.
  static QString AudioStream(const CDBStream& stream, bool details);
  // "<codec> (<language>) - <description>", each part only when set.
  static QString SubtitleStream(const CDBStream& stream);
};
