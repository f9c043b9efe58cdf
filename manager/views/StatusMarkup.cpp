/*
 * Writes the status page's captions and its system and files parts as report markup from one
 * refresh's figures. FormatSystemStatus joins labelled values into two paragraphs;
 * FormatFilesStatus puts a state line first and adds lines for folders, files in work, online
 * lookups and failed files. Text, Number and Coloured are the shared pieces, which the streaming
 * and transcoding parts use too. Plain text is escaped once, when it enters the markup; from then
 * on the pieces are only joined.
 */
#include "manager/views/StatusMarkup.h"

#include <QStringList>

#include "core/db/DBFuncs.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/views/ItemMarkup.h"
#include "manager/views/StatusFigures.h"

namespace {

const char* const kCaption =
    "<StackPanel Margin='2,0,0,0' MinHeight='36' VerticalAlignment='Top' HorizontalAlignment='Left'>"
    "<TextBlock Padding='5,0,2,2'><Bold>%1</Bold></TextBlock></StackPanel>";
// Label, bold value and a tail outside the bold, which may be empty.
const char* const kLine = "<TextBlock Padding='0,0,0,0'>%1: <Bold>%2</Bold>%3</TextBlock>";
// Takes the whole tag first and the link's caption second.
const char* const kStopLink =
    " <Hyperlink Tag='%1' TextDecorations=''><InlineUIContainer BaselineAlignment='Center'>"
    "<Image Source='res://IDB_PNG_CANCEL_16'/></InlineUIContainer> <Run BaselineAlignment='Center'>%2</Run>"
    "</Hyperlink> ";

// "files", or "file" for one.
QString FilesWord(int64_t count) { return CStatusMarkup::Text(count == 1 ? 45901 : 539); }

// `value` goes in as it stands: pass escaped text or finished markup.
QString Pair(int label, const QString& value) {
  return QStringLiteral("%1: <Bold>%2</Bold>").arg(CStatusMarkup::Text(label), value);
}

// A service that is not installed counts as stopped.
QString ServiceState(uint32_t state) {
  switch (state) {
    case vxm::service::kRunning:
      return CStatusMarkup::Coloured(CStatusMarkup::kGreen, CStatusMarkup::Text(513));
    case vxm::service::kStopped:
    case vxm::service::kNotInstalled:
      return CStatusMarkup::Coloured(CStatusMarkup::kRed, CStatusMarkup::Text(514));
    case vxm::service::kStartPending:
      return CStatusMarkup::Coloured(CStatusMarkup::kBlue, CStatusMarkup::Text(515));
    case vxm::service::kStopPending:
      return CStatusMarkup::Coloured(CStatusMarkup::kBlue, CStatusMarkup::Text(516));
    default:
      return CStatusMarkup::Text(290);
  }
}

// Where a running server answers: " (http://..., http://...)"; "" otherwise.
QString Addresses(const CStatusFigures& f) {
  if (f.serviceState != vxm::service::kRunning || f.serverAddresses.empty()) return QString();
  QStringList urls;
  for (const std::string& url : f.serverAddresses) urls << EscapedText(url);
  return QStringLiteral(" (%1)").arg(urls.join(QStringLiteral(", ")));
}

// Logging on is red (it slows the server down); off is the normal state, uncoloured.
QString LoggingState(bool setting, bool now) {
  // Sets the stored setting against what the server does: both on 485, stored on but not writing
  // 517, stored off but still writing 518, both off 486. The colour follows the setting alone.
  const int text = setting ? (now ? 485 : 517) : (now ? 518 : 486);
  return setting ? CStatusMarkup::Coloured(CStatusMarkup::kRed, CStatusMarkup::Text(text)) : CStatusMarkup::Text(text);
}

QString BoldNumbers(int textId, int64_t value) {
  QString format = CStatusMarkup::Text(textId);
  // Works in two passes: each %s is first wrapped in Bold, then replaced by the number, so "%s
  // files" with 12 reads "12 files" with the 12 bold. A text with several %s gets the same number
  // in each.
  format.replace(QLatin1String("%s"), QLatin1String("<Bold>%s</Bold>"));
  return format.replace(QLatin1String("%s"), CStatusMarkup::Number(value));
}

// The state word and its detail.
std::pair<QString, QString> FilesState(const CStatusFigures& f) {
  const int64_t a = f.items;
  // Failed files are counted among the items, so they are taken off: 5 items with 2 failed leave 3
  // waiting. Otherwise a queue of nothing but failed files would read as busy.
  const int64_t waiting = a - static_cast<int64_t>(f.failed.size());
  // Folders being walked come before the file queue. The detail uses the best counts there are:
  // current and total, the total alone, the queued items, or a fixed text without a number.
  if (!f.processingFolders.empty()) {
    QString detail;
    if (f.fileCount >= 1 && f.currentCount >= 1)
      detail = FormatMsg(523, {CStatusMarkup::Number(f.currentCount), CStatusMarkup::Number(f.fileCount)});
    else if (f.fileCount >= 1)
      detail = FormatMsg(524, {CStatusMarkup::Number(f.fileCount)});
    else if (a >= 1)
      detail = FormatMsg(525, {CStatusMarkup::Number(a)});
    else
      detail = CMsg(526);
    // The detail is still plain text here, so it is escaped. The next branch returns markup from
    // BoldNumbers, which escaping would turn into visible tags.
    return {CStatusMarkup::Coloured(CStatusMarkup::kBlue, CStatusMarkup::Text(522)), EscapedText(detail)};
  }
  // Files in work or online lookups are enough for the busy word; without waiting files or
  // criteria the detail stays empty.
  if (!f.processing.empty() || waiting > 0 || f.criteria > 0 || f.online > 0) {
    QString detail;
    if (waiting > 0)
      detail = BoldNumbers(528, a);
    else if (f.criteria > 0)
      detail = BoldNumbers(529, f.criteria);
    return {CStatusMarkup::Coloured(CStatusMarkup::kBlue, CStatusMarkup::Text(527)), detail};
  }
  return {CStatusMarkup::Coloured(CStatusMarkup::kGreen, CStatusMarkup::Text(530)), QString()};
}

QString Centred(const QString& text) { return QStringLiteral("<Run BaselineAlignment='Center'>%1</Run>").arg(text); }

// ActionType chooses the form: 1 has three, depending on its counts, and 3 has one. Other values
// give an empty string, so the folder gets no line.
QString FolderLine(const CDBProcessingFolder& folder) {
  const QString path = EscapedText(folder.Path);
  const QString link =
      QString::fromLatin1(kStopLink).arg(QStringLiteral("FS-%1").arg(folder.FolderID), CStatusMarkup::Text(532));
  // A pattern the branches share; arg returns a new string, so `green` keeps its %1.
  const QString green = QStringLiteral("<Bold><Run Foreground='#00AA00' BaselineAlignment='Center'>%1</Run></Bold>");
  const QString head = Centred(CStatusMarkup::Text(folder.ActionType == 3 ? 534 : 522) + u':') +
                       QStringLiteral(" <Bold>") + Centred(path) + QStringLiteral("</Bold> ");
  QString middle;
  if (folder.ActionType == 1 && folder.FileCount >= 1) {
    // Both counts are known: with 12 of 80 the bracket holds 12, text 536 and a green 80.
    middle =
        Centred(QStringLiteral("(%1 %2").arg(CStatusMarkup::Number(folder.CurrentCount), CStatusMarkup::Text(536))) +
        u' ' + green.arg(CStatusMarkup::Number(folder.FileCount)) + Centred(QStringLiteral(")"));
  } else if (folder.ActionType == 1 && folder.CurrentCount < 1) {
    // Nothing is counted yet, so the line has the path alone, without a bracket or a stop link.
    return QString::fromLatin1(kLine).arg(CStatusMarkup::Text(522), path, QString());
  } else if (folder.ActionType == 1) {
    // Files are being counted but the total is not known: the count so far, then text 537 in
    // green.
    middle = Centred(QStringLiteral("(%1, ").arg(CStatusMarkup::Number(folder.CurrentCount))) + u' ' +
             green.arg(CStatusMarkup::Text(537)) + Centred(QStringLiteral(")"));
  } else if (folder.ActionType == 3) {
    middle = Centred(QStringLiteral("(%1 ").arg(CStatusMarkup::Text(538))) + u' ' +
             green.arg(CStatusMarkup::Number(folder.CurrentCount)) + u' ' +
             Centred(QStringLiteral(" %1)").arg(FilesWord(folder.CurrentCount)));
  } else {
    return QString();
  }
  // Joined with + and not filled in by arg, so a path that holds "%1" passes unchanged.
  return QStringLiteral("<TextBlock Padding='0,0,0,0'>") + head + middle + link + QStringLiteral("</TextBlock>");
}

QString FailedBlock(const CStatusFigures& f) {
  if (f.failed.empty()) return QString();
  // One link above the list serves all failed files. Its tag must match the word CStatusLinks
  // compares with, letter case included.
  QString text = QStringLiteral(
                     "<TextBlock Padding='0,0,0,0'><Hyperlink Tag='ClearFailedFiles' TextDecorations=''>"
                     "<InlineUIContainer BaselineAlignment='Center'><Image Source='res://IDB_PNG_CANCEL_16'/>"
                     "</InlineUIContainer> <Run BaselineAlignment='Center'>%1</Run></Hyperlink> </TextBlock>")
                     .arg(CStatusMarkup::Text(531));
  for (const auto& item : f.failed)
    text += QStringLiteral("<TextBlock Padding='0,0,0,0'><Run Foreground='#AA0000'>%1:</Run> %2</TextBlock>")
                .arg(CStatusMarkup::Text(535), EscapedText(item->Path));
  return text;
}

}  // namespace

// `text` is not escaped here, so that markup can be coloured too; plain text must be escaped by
// the caller.
QString CStatusMarkup::Coloured(const char* colour, const QString& text) {
  return QStringLiteral("<Run Foreground='%1'>%2</Run>").arg(QLatin1String(colour), text);
}

// Already escaped: the result goes straight into markup and must not be escaped again.
QString CStatusMarkup::Text(int textId) { return EscapedText(CMsg(textId).Text()); }

QString CStatusMarkup::Number(int64_t value) { return QString::fromStdString(CDBFuncs::GetInt64Text(value)); }

QString CStatusMarkup::FormatCaption(int textId) { return QString::fromLatin1(kCaption).arg(Text(textId)); }

QString CStatusMarkup::FormatSystemStatus(const CStatusFigures& f) {
  const QString first = Pair(507, ServiceState(f.serviceState)) + Addresses(f) + QStringLiteral(", ") +
                        Pair(509, LoggingState(f.loggingSetting, f.loggingNow));
  // The second paragraph, a comma between the totals. Duration and size come from the formatters
  // as plain text and are escaped here.
  const QStringList totals = {Pair(508, Number(f.videos)),
                              Pair(510, Number(f.photos)),
                              Pair(511, Number(f.music)),
                              Pair(512, Number(f.folders)),
                              Pair(354, EscapedText(FormatDuration(f.duration))),
                              Pair(362, EscapedText(FormatSize(f.size, 1)))};
  return QStringLiteral(
             "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock "
             "Padding='0,0,0,0'>%1</TextBlock>"
             "<TextBlock Padding='0,0,0,0'>%2</TextBlock></StackPanel>")
      .arg(first, totals.join(QStringLiteral(", ")));
}

QString CStatusMarkup::FormatFilesStatus(const CStatusFigures& f) {
  const auto [state, detail] = FilesState(f);
  QString lines;
  // These lines are built in the order they are shown, below the state line, which is put before
  // them at the end.
  for (const auto& folder : f.processingFolders) lines += FolderLine(*folder);
  for (const auto& item : f.processing)
    lines += QStringLiteral("<TextBlock Padding='0,0,0,0'>%1: <Italic>%2</Italic></TextBlock>")
                 .arg(Text(527), EscapedText(item->Path));
  // The tail is the word for files, in the singular for a count of 1.
  if (f.online > 0) lines += QString::fromLatin1(kLine).arg(Text(730), Number(f.online), u' ' + FilesWord(f.online));
  return QStringLiteral("<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'>") +
         QString::fromLatin1(kLine).arg(Text(472), state, u' ' + detail) + lines + FailedBlock(f) +
         QStringLiteral("</StackPanel>");
}
