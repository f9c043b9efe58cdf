/*
 * Builds the display strings for formats, codecs, source files and streams from library records.
 * SourceLine alone returns markup and so escapes what it inserts; the others return plain text. A
 * stream's language and description bring their own separators, so an empty one leaves nothing
 * behind.
 */
#include "manager/dialogs/ConversionTexts.h"

#include "common/StringUtils.h"
#include "core/library/DBItemFile.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kChannels = 445;
constexpr int kKHz = 446;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Suffix(const std::string& description) {
  return description.empty() ? QString() : QStringLiteral(" - ") + Q(description);
}
}  // namespace

QString CConversionTexts::Entry(const std::string& description, const std::string& name) {
  if (vxm::EqualsNoCase(description, name)) return Q(description);
  return QStringLiteral("%1 (%2)").arg(Q(description), Q(name));
}

QString CConversionTexts::SourceLine(const CDBItemFile& item) {
  const QString bitrate = item.Bitrate > 0 ? FormatBitrate(item.Bitrate) : QString();
  return QStringLiteral("<b>%1</b>%2").arg(Q(item.ContainerName).toHtmlEscaped(), bitrate.toHtmlEscaped());
}

// Framerate is in thousandths: 23976 shows as 23.98. The description goes in with the last arg
// call, so a percent sign in it is not taken for a placeholder.
QString CConversionTexts::VideoStream(const CDBStream& s) {
  return QStringLiteral("%1 [%2x%3] %4%5")
      .arg(Q(s.Codec))
      .arg(s.Width)
      .arg(s.Height)
      .arg(QString::number(s.Framerate / 1000.0, 'f', 2), Suffix(s.Description));
}

// Four significant digits without trailing zeros: 48000 gives "48", 22050 gives "22.05". Without
// `details` the text ends at the unit.
QString CConversionTexts::AudioStream(const CDBStream& s, bool details) {
    // The rate shown in kHz, as its unit says ("44.1 kHz").
  QString text = QStringLiteral("%1 (%2 %3) %4 %5")
                     .arg(Q(s.Codec))
                     .arg(s.Channels)
                     .arg(CMsg(kChannels).Text())
                     .arg(QString::number(s.Samplerate / 1000.0, 'g', 4))
                     .arg(CMsg(kKHz).Text());
  if (!details) return text;
  if (!s.StreamLanguage.empty()) text += QStringLiteral(" (%1)").arg(Q(s.StreamLanguage));
  return text + Suffix(s.Description);
}

QString CConversionTexts::SubtitleStream(const CDBStream& s) {
  QString text = Q(s.Codec);
  if (!s.StreamLanguage.empty()) text += QStringLiteral(" (%1)").arg(Q(s.StreamLanguage));
  return text + Suffix(s.Description);
}
