/*
 * Writes the streaming and transcoding parts of the status page as report markup. Both Format
 * methods wrap their lines in Body, which puts a coloured state word first; with nothing to list
 * the word is green and no lines follow. JobLine puts a job's line together from its state,
 * target, progress and links. Target and Progress return fragments that fit only inside the Run
 * that JobLine opens around them.
 */
#include "manager/views/StatusJobsMarkup.h"

#include <cmath>

#include "core/db/DBFuncs.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/views/ItemMarkup.h"
#include "manager/views/StatusFigures.h"
#include "manager/views/StatusMarkup.h"

namespace {

// Half a second as a part of a day, 0.5 / 86400, for rounding to whole seconds.
constexpr double kHalfSecondDays = 5.787037037037037e-6;
// Kilobytes a second (the table's 662 is a bitrate word).
constexpr int kRateUnitText = 45090;

QString Icon(int fileType, bool photos) {
  const char* name = fileType == 11               ? "IDB_PNG_VIDEO_16"
                     : fileType == 10             ? "IDB_PNG_MUSIC_16"
                     : (photos && fileType == 12) ? "IDB_PNG_PHOTO_16"
                                                  : nullptr;
  if (!name) return QString();
  return QStringLiteral("<InlineUIContainer BaselineAlignment='Center'><Image Source='res://%1'/></InlineUIContainer>")
      .arg(QLatin1String(name));
}

QString Body(const QString& state, const QString& lines) {
  // `lines` is finished markup. One arg call fills all three places, so a "%1" in a title inside
  // it is left alone.
  return QStringLiteral(
             "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock Padding='0,0,0,0'>%1: "
             "<Bold>%2</Bold></TextBlock>%3</StackPanel>")
      .arg(CStatusMarkup::Text(472), state, lines);
}

QString Centred(const QString& text) { return QStringLiteral("<Run BaselineAlignment='Center'>%1</Run>").arg(text); }

QString StreamLine(const CStatusStream& stream, double now) {
  const CDBStreaming& s = *stream.record;
  const QString name = stream.deviceFound ? EscapedText(stream.deviceName) : CStatusMarkup::Text(290);
  const QString address = stream.deviceFound ? EscapedText(stream.deviceAddress) : CStatusMarkup::Text(290);
  QString rate;
  QString share;
  if (s.CurrentByte > 0) {
    double days = now - s.StartTime.Value;
    // The times count in days and the cast below cuts towards zero, so half a second is first
    // added away from zero: 9.6 s becomes 10.1 and is cut to 10. A start later than `now` gives no
    // positive seconds and so no rate.
    days += days < 0 ? -kHalfSecondDays : kHalfSecondDays;
    const auto seconds = static_cast<int64_t>(days * 86400.0);
    if (seconds > 0) {
      // Kilobytes a second: 10485760 bytes in 20 seconds are 10240 KB / 20 = 512.
      const float kbs = static_cast<float>(static_cast<double>(s.CurrentByte) / 1024.0 / static_cast<double>(seconds));
      rate = QStringLiteral(" <Bold>%1</Bold>")
                 .arg(Centred(QString::fromStdString(CDBFuncs::GetFloatText(kbs)) + u' ' +
                              CStatusMarkup::Text(kRateUnitText)));
    }
    // The share needs a known total but no elapsed time: 256 of 1024 bytes gives ", 25.0%".
    if (s.TotalBytes > 0)
      share = QStringLiteral(", %1%").arg(
          static_cast<double>(s.CurrentByte) / static_cast<double>(s.TotalBytes) * 100.0, 0, 'f', 1);
  }
  const QString converted =
      (s.FileType >= 40 && s.FileType <= 42) ? QStringLiteral("(%1)").arg(CStatusMarkup::Text(731)) : QString();
  // The bracket opened after the address is closed after the share, in a different Run: name,
  // address (size, 25.0%), then the rate and the word for converted types.
  return QStringLiteral(
             "<TextBlock Padding='0,0,0,0'>%1 <Bold>%2</Bold> %3<Bold>%4</Bold>%5%6<Bold>%7</Bold></TextBlock>")
      .arg(Icon(s.FileType, true), Centred(EscapedText(s.FileTitle)),
           Centred(QStringLiteral(" %1, %2 (").arg(name, address)), Centred(EscapedText(FormatSize(s.CurrentByte, 10))),
           Centred(share + u')'), rate, Centred(u' ' + converted));
}

// The result lands in a Run that JobLine has already opened. Where the container is to be bold,
// the fragment closes that Run and leaves a new one open for JobLine's closing tag, so the two
// methods must be changed together.
QString Target(const CDBTranscoding& job) {
  if (job.ContainerName.empty()) return QString();
  const QString container = EscapedText(job.ContainerName);
  const QString to = CStatusMarkup::Text(543);
  if (job.FileType == 11 && !job.VideoCodecName.empty()) {
    const QString video = EscapedText(job.VideoCodecName);
    if (!job.AudioCodecName.empty())
      return QStringLiteral(
                 "%1:</Run> <Bold><Run BaselineAlignment='Center'>%2</Run></Bold> "
                 "<Run BaselineAlignment='Center'>(%3: %4, %5: %6)")
          .arg(to, container, CStatusMarkup::Text(373), video, CStatusMarkup::Text(407),
               EscapedText(job.AudioCodecName));
    // Without an audio codec the text is plain and stays within JobLine's one Run.
    return QStringLiteral("%1: %2 (%3: %4)").arg(to, container, CStatusMarkup::Text(373), video);
  }
  if (job.FileType == 10)
    return QStringLiteral(
               "%1:</Run> <Bold><Run BaselineAlignment='Center'>%2</Run></Bold> "
               "<Run BaselineAlignment='Center'>")
        .arg(to, container);
  return QString();
}

QString Progress(const CDBTranscoding& job) {
  if (job.CurrentDuration <= 0 || job.FileDuration <= 0) return QString();
  // One unit of CurrentDuration stands for a million units of FileDuration: 30 against 120000000
  // gives 25.0%.
  const float share =
      static_cast<float>(job.CurrentDuration) * 1000000.0f / static_cast<float>(job.FileDuration) * 100.0f;
  if (!(share > 0)) return QString();
  const QString percent = QStringLiteral("%1%").arg(static_cast<double>(share), 0, 'f', 1);
  // As in Target, both forms close JobLine's Run and leave another one open. Type 11 shows the
  // frame rate and the share, type 10 the share alone.
  if (job.FileType == 11)
    return QStringLiteral(
               " </Run> <Bold><Run BaselineAlignment='Center'>%1</Run></Bold> "
               "<Run BaselineAlignment='Center'>%2 (</Run><Bold><Run BaselineAlignment='Center'>%3</Run>"
               "</Bold><Run BaselineAlignment='Center'>)")
        .arg(QString::number(job.CurrentFps), CStatusMarkup::Text(544), percent);
  if (job.FileType == 10)
    return QStringLiteral(
               " %1:</Run> <Bold><Run BaselineAlignment='Center'>%2</Run></Bold>"
               "<Run BaselineAlignment='Center'>")
        .arg(CStatusMarkup::Text(545), percent);
  return QString();
}

QString Link(const char* icon, const char* prefix, int64_t id, int textId) {
  // The tag joins prefix and ID, "TS-" and 42 to "TS-42". CStatusLinks cuts it again after three
  // characters, so a prefix must keep that length.
  return QStringLiteral(
             "<Hyperlink Tag='%1%2' TextDecorations=''><InlineUIContainer BaselineAlignment='Center'>"
             "<Image Source='res://%3'/></InlineUIContainer> <Run BaselineAlignment='Center'>%4</Run>"
             "</Hyperlink>")
      .arg(QLatin1String(prefix), QString::number(id), QLatin1String(icon), CStatusMarkup::Text(textId));
}

// JobState fills this by position, so the order of the fields must match its lists: label, colour,
// stop, remove, pause, start.
struct CJobState {
  int label = 0;  // 0: none
  const char* colour = CStatusMarkup::kBlue;
  bool stop = false, remove = false, pause = false, start = false;
};

// Chooses the label, its colour and the links on offer by Status. 2, 6 and 7 offer no link; 6 is
// what a confirmed stop or remove sets, so such a job cannot be clicked a second time.
CJobState JobState(const CDBTranscoding& job) {
  switch (job.Status) {
    case 1:
      return {546, CStatusMarkup::kBlue, false, true, false, true};
    case 2:
      return {548, CStatusMarkup::kBlue};
    case 3:
      return {job.IsRemuxing ? 549 : 550, CStatusMarkup::kGreen, true, false, true, false};
    case 4:
    case 9:
      return {551, CStatusMarkup::kBlue, true, false, false, true};
    case 5:
      return {535, CStatusMarkup::kRed, false, true, false, false};
    case 6:
      return {547, CStatusMarkup::kBlue};
    case 7:
      return {552, CStatusMarkup::kBlue};
    case 8:
      return {817, CStatusMarkup::kBlue, true, true, false, false};
    default:
      // An unknown status gets no label but can still be stopped.
      return {0, CStatusMarkup::kBlue, true, false, false, false};
  }
}

}  // namespace

QString CStatusJobsMarkup::FormatStreamingStatus(const CStatusFigures& f) {
  if (f.streams.empty())
    return Body(CStatusMarkup::Coloured(CStatusMarkup::kGreen, CStatusMarkup::Text(530)), QString());
  QString lines;
  for (const CStatusStream& stream : f.streams) lines += StreamLine(stream, f.now);
  return Body(CStatusMarkup::Coloured(CStatusMarkup::kBlue, CStatusMarkup::Text(521)), lines);
}

QString CStatusJobsMarkup::JobLine(const CDBTranscoding& job, bool icons) {
  const CJobState state = JobState(job);
  const QString label = state.label ? QStringLiteral("<Run BaselineAlignment='Center' Foreground='%1'>%2:</Run>")
                                          .arg(QLatin1String(state.colour), CStatusMarkup::Text(state.label))
                                    : QString();
  const QString stop = state.stop ? Link("IDB_PNG_STOP_16", "TS-", job.ID, 532) : QString();
  const QString remove = state.remove ? Link("IDB_PNG_DELETE_16", "TR-", job.ID, 451) : QString();
  const QString pause = state.pause ? Link("IDB_PNG_PAUSE_16", "TP-", job.ID, 818) : QString();
  const QString start = state.start ? Link("IDB_PNG_CHECK_16", "TG-", job.ID, 608) : QString();
  // One arg call fills all nine places at once. With chained calls a title holding "%4" would have
  // the target text put into it.
  return QStringLiteral(
             "<TextBlock Padding='0,0,0,0'>%1 %2 <Bold><Run BaselineAlignment='Center'>%3</Run></Bold> "
             "<Run BaselineAlignment='Center'>%4</Run> <Run BaselineAlignment='Center'>%5</Run> "
             "%6 %7 %8 %9</TextBlock>")
      .arg(icons ? Icon(job.FileType, false) : QString(), label, EscapedText(job.FileTitle), Target(job), Progress(job),
           stop, remove, pause, start);
}

QString CStatusJobsMarkup::FormatTranscodingStatus(const CStatusFigures& f) {
  if (f.jobs.empty()) return Body(CStatusMarkup::Coloured(CStatusMarkup::kGreen, CStatusMarkup::Text(530)), QString());
  // 99 jobs still get their icons, 100 do not.
  const bool icons = f.jobs.size() < kIconJobLimit;
  QString lines;
  for (const auto& job : f.jobs) lines += JobLine(*job, icons);
  return Body(CStatusMarkup::Coloured(CStatusMarkup::kBlue, CStatusMarkup::Text(498)), lines);
}
