/*
 * Lets the user set up the conversion of one video: device, format, streams, codecs, subtitle
 * handling and picture options. A device change refills the formats and takes over the device's
 * aspect and upscale settings, and a format change refills the codecs and subtitle modes. Nearly
 * every change ends in UpdateFullTranscoding, which decides whether full transcoding is forced or
 * left to the user. OK validates the controls into m_result, and ForcedFile turns that into the
 * conversion record. The item is held by reference and must outlive the dialog.
 */
#include "manager/dialogs/DlgTranscodeFileVideo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Devices.h"
#include "core/library/DBSubtitle.h"
#include "manager/dialogs/ConversionTexts.h"
#include "manager/dialogs/DeviceChoiceList.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/DialogLabels.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"

namespace {

constexpr int kPicture = 185;
constexpr int kSubtypeDvdTitle = 12;
enum EText {
  kHeadingTitle = 439, kHeadingText = 440, kNoDevice = 441, kCopyText = 442, kDropText = 443, kOriginal = 297,
  kBurnText = 781, kEmbedText = 820
};
enum ELabel {
  kTitle = 1, kDevice, kFormat, kVideo, kAudio, kSubtitle, kExternal, kFull, kSync, kAspect, kUpscale, kFrameRate,
  kAspectTexts
};
// These texts follow kAspectTexts without gaps, so labels 13 to 17 are used. With "Original" at
// index 0 the list has indexes 0 to 5.
constexpr int kAspectCount = 5;  // after "Original"
// FFmpeg's codec ids of picture subtitles: DVD, DVB, HDMV PGS.
constexpr int32_t kPictureSubtitleCodecs[] = {94208, 94209, 94214};

int Label(int n) { return vxm::dialog::Label(CDlgTranscodeFileVideo::kDialogId, n); }
QVariant Id(int64_t id) { return QVariant::fromValue<qlonglong>(id); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

template <class CodecList>
void FillCodecs(QComboBox* box, const CodecList* codecs, const std::string& preferred) {
  // The list may be null, in which case the box stays as it was. Callers clear the box first,
  // because entries are appended.
  if (!codecs) return;
  for (const auto& c : *codecs) {
    if (!c->Encode) continue;
    box->addItem(CConversionTexts::Entry(c->Codec, c->Id), Q(c->Id));
    // When no id matches the preferred codec, the first entry stays current, as Qt selects it on
    // adding to an empty box.
    if (vxm::EqualsNoCase(c->Id, preferred)) box->setCurrentIndex(box->count() - 1);
  }
}

// The codec name of the selected entry; "" when none.
std::string SelectedName(const QComboBox* box) {
  return box->currentIndex() < 0 ? std::string() : box->currentData().toString().toStdString();
}

}  // namespace

CDlgTranscodeFileVideo::CDlgTranscodeFileVideo(const CDBItemFile& item, CDevices& devices, QWidget* parent)
    : QDialog(parent), m_item(item), m_devices(devices) {
  setObjectName(QStringLiteral("DlgTranscodeFileVideo"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  // The order matters from here on. The controls must exist before anything is filled, FillStreams
  // sets the flags that UpdateSubtitleControls reads, and the aspect list must be complete before
  // OnDeviceChange checks the device's setting against its count.
  BuildControls();
  m_title->setText(Q(item.Title));
  CDeviceChoiceList::Fill(m_device, m_devices, m_deviceRows);
  FillStreams();
  m_aspectList->addItem(CMsg(kOriginal));
  for (int i = 0; i < kAspectCount; ++i) m_aspectList->addItem(CMsg(Label(kAspectTexts + i)));
  m_aspectList->setCurrentIndex(0);
  OnVideo();
  OnAudio();
  UpdateSubtitleControls();
  m_aspectList->setEnabled(m_aspect->isChecked());
  m_frameRateText->setEnabled(m_frameRate->isChecked());
  // Runs last because it fills the format, codec and mode lists for the device selected at the
  // start, using the check boxes set above.
  OnDeviceChange();
}

CDlgTranscodeFileVideo::~CDlgTranscodeFileVideo() = default;

void CDlgTranscodeFileVideo::BuildControls() {
  m_heading = new CDialogHeading(this, CMsg(kHeadingTitle), CMsg(kHeadingText));
  if (!m_heading->SetThumbnail(m_item.ThumbnailID)) m_heading->SetBuiltInPicture(kPicture);
  auto combo = [this](const char* name) {
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    return box;
  };
  auto check = [this](int label, const char* name) {
    auto* box = new QCheckBox(CMsg(Label(label)), this);
    box->setObjectName(QLatin1String(name));
    return box;
  };
  m_title = new QLineEdit(this);
  m_title->setReadOnly(true);
  m_device = combo("device");
  m_source = new QLabel(this);
  m_source->setTextFormat(Qt::RichText);
  m_format = combo("format");
  m_video = check(kVideo, "video");
  m_videoStream = combo("videoStream");
  m_videoCodec = combo("videoCodec");
  m_audio = check(kAudio, "audio");
  m_audioStream = combo("audioStream");
  m_audioCodec = combo("audioCodec");
  m_subtitle = check(kSubtitle, "subtitle");
  m_subtitleStream = combo("subtitleStream");
  m_subtitleMode = combo("subtitleMode");
  m_external = check(kExternal, "externalSubtitle");
  m_externalList = combo("externalList");
  m_externalMode = combo("externalMode");
  m_full = check(kFull, "fullTranscoding");
  m_audioSync = check(kSync, "audioSync");
  m_aspect = check(kAspect, "forceAspect");
  m_aspectList = combo("aspectList");
  m_upscale = check(kUpscale, "upscale");
  m_frameRate = check(kFrameRate, "forceFrameRate");
  m_frameRateText = new QLineEdit(this);
  m_frameRateText->setObjectName(QStringLiteral("frameRate"));

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 2);
  int row = 0;
  grid->addWidget(new QLabel(CMsg(Label(kTitle)), this), row, 0);
  grid->addWidget(m_title, row++, 1, 1, 2);
  grid->addWidget(new QLabel(CMsg(Label(kDevice)), this), row, 0);
  grid->addWidget(m_device, row++, 1, 1, 2);
  grid->addWidget(new QLabel(CMsg(Label(kFormat)), this), row, 0);
  grid->addWidget(m_source, row, 1);
  grid->addWidget(m_format, row++, 2);
  // Four rows of the same shape: a check box, what it applies to, and how that is converted. The
  // row number advances with the last cell of each.
  const std::pair<QCheckBox*, std::pair<QComboBox*, QComboBox*>> lines[] = {
      {m_video, {m_videoStream, m_videoCodec}},
      {m_audio, {m_audioStream, m_audioCodec}},
      {m_subtitle, {m_subtitleStream, m_subtitleMode}},
      {m_external, {m_externalList, m_externalMode}}};
  for (const auto& [box, lists] : lines) {
    grid->addWidget(box, row, 0);
    grid->addWidget(lists.first, row, 1);
    grid->addWidget(lists.second, row++, 2);
  }
  auto* options = new QGridLayout;
  options->addWidget(m_full, 0, 0);
  options->addWidget(m_aspect, 0, 1);
  options->addWidget(m_aspectList, 0, 2);
  options->addWidget(m_audioSync, 1, 0);
  options->addWidget(m_frameRate, 1, 1);
  options->addWidget(m_frameRateText, 1, 2);
  options->addWidget(m_upscale, 2, 0);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addSpacing(6);
  layout->addLayout(options);
  layout->addStretch(1);
  layout->addWidget(buttons);
  setMinimumWidth(640);

  // activated and clicked fire only on user action. The handlers can therefore set lists and check
  // boxes, even each other's, without calling themselves again; code that changes a control has to
  // call the matching update itself.
  connect(m_device, &QComboBox::activated, this, &CDlgTranscodeFileVideo::OnDeviceChange);
  connect(m_format, &QComboBox::activated, this, &CDlgTranscodeFileVideo::OnFormatChange);
  connect(m_subtitleStream, &QComboBox::activated, this, &CDlgTranscodeFileVideo::FillSubtitleModes);
  connect(m_subtitleMode, &QComboBox::activated, this, &CDlgTranscodeFileVideo::UpdateFullTranscoding);
  connect(m_externalMode, &QComboBox::activated, this, &CDlgTranscodeFileVideo::UpdateFullTranscoding);
  connect(m_video, &QCheckBox::clicked, this, &CDlgTranscodeFileVideo::OnVideo);
  connect(m_audio, &QCheckBox::clicked, this, &CDlgTranscodeFileVideo::OnAudio);
  connect(m_subtitle, &QCheckBox::clicked, this, &CDlgTranscodeFileVideo::UpdateSubtitleControls);
  connect(m_external, &QCheckBox::clicked, this, &CDlgTranscodeFileVideo::UpdateSubtitleControls);
  // UpdateSubtitleControls ends in UpdateFullTranscoding, which is the part that matters here: a
  // forced aspect ratio also forces full transcoding. The frame rate and upscale boxes take the
  // same path.
  connect(m_aspect, &QCheckBox::clicked, this, [this] {
    m_aspectList->setEnabled(m_aspect->isChecked());
    UpdateSubtitleControls();
  });
  connect(m_frameRate, &QCheckBox::clicked, this, [this] {
    m_frameRateText->setEnabled(m_frameRate->isChecked());
    UpdateSubtitleControls();
  });
  connect(m_upscale, &QCheckBox::clicked, this, &CDlgTranscodeFileVideo::UpdateSubtitleControls);
}

void CDlgTranscodeFileVideo::FillStreams() {
  m_source->setText(CConversionTexts::SourceLine(m_item));
  // Only entries of Type 11 are offered as video streams. The stream's ID is stored with the
  // entry, not its position.
  for (const auto& s : m_item.VideoStreams)
    if (s->Type == 11) m_videoStream->addItem(CConversionTexts::VideoStream(*s), Id(s->ID));
  for (const auto& s : m_item.AudioStreams) m_audioStream->addItem(CConversionTexts::AudioStream(*s, true), Id(s->ID));
  for (const auto& s : m_item.SubtitleStreams)
    m_subtitleStream->addItem(CConversionTexts::SubtitleStream(*s), Id(s->ID));
  // Video and audio are ticked when there is a stream to convert. Otherwise the box is cleared and
  // disabled, so accept does not ask for a codec the user could not supply.
  for (auto pair : {std::make_pair(m_video, m_videoStream), std::make_pair(m_audio, m_audioStream)}) {
    pair.first->setChecked(pair.second->count() > 0);
    pair.first->setEnabled(pair.second->count() > 0);
    pair.second->setCurrentIndex(pair.second->count() > 0 ? 0 : -1);
  }
  // This and m_hasExternal are fixed here for the life of the dialog, and they decide whether a
  // subtitle box can be enabled at all.
  m_hasEmbedded = m_subtitleStream->count() > 0;
  std::vector<std::unique_ptr<CDBSubtitle>> subtitles;
  CDB* db = CDB::GetDB(false);
  // Without an open database, or for an item with no ID, the list stays empty and external
  // subtitles are simply not available.
  if (db && db->IsOpen() && m_item.ID > 0) db->GetFileSubtitles(m_item.ID, subtitles);
  for (const auto& sub : subtitles) {
    const QString type = Q(CDBFuncs::GetSubtitleTypeName(sub->SubtitleType));
    const std::string& file = sub->SubtitleFile;
    // Shows only the last part of a path: "/films/a.srt" becomes " - a.srt". A value without a
    // slash adds no name.
    const QString name =
        file.find('/') != std::string::npos ? QStringLiteral(" - ") + Q(file.substr(file.rfind('/') + 1)) : QString();
    // Gives "type (language) - name", leaving out the brackets when the language is empty. All
    // three values go into one arg call, so a percent sign in a file name is not taken for a
    // placeholder.
    const QString text = sub->SubtitleLanguage.empty()
                             ? type + name
                             : QStringLiteral("%1 (%2)%3").arg(type, Q(sub->SubtitleLanguage), name);
    m_externalList->addItem(text, Id(sub->ID));
  }
  m_hasExternal = !subtitles.empty();
}

bool CDlgTranscodeFileVideo::HasDevice() const { return CDeviceChoiceList::SelectedId(m_device) > 0; }

bool CDlgTranscodeFileVideo::SelectDevice(int64_t deviceId) {
  if (!CDeviceChoiceList::Select(m_device, deviceId)) return false;
  // Selecting in code emits no activated signal, so the dependent lists are refreshed by hand.
  OnDeviceChange();
  return true;
}

std::unique_ptr<CDBDevice> CDlgTranscodeFileVideo::LoadSelectedDevice() {
  return CDeviceChoiceList::LoadSelected(m_device, m_devices);
}

void CDlgTranscodeFileVideo::OnDeviceChange() {
  // Cleared before the device is looked at, so that no entry of the previous device remains if the
  // method stops early.
  for (QComboBox* box : {m_format, m_videoCodec, m_audioCodec, m_subtitleMode, m_externalMode}) box->clear();
  const bool device = HasDevice();
  m_format->setEnabled(device);
  m_videoCodec->setEnabled(device && m_video->isChecked());
  m_audioCodec->setEnabled(device && m_audio->isChecked());
  m_subtitleMode->setEnabled(device && m_subtitle->isChecked());
  m_externalMode->setEnabled(device && m_external->isChecked());
  // With no device there are no formats to load, but the mode lists were just emptied, so the full
  // transcoding state still has to be worked out again.
  if (!device) return UpdateFullTranscoding();
  std::unique_ptr<CDBDevice> record = LoadSelectedDevice();
  if (record && record->Definition) {
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    // The format the device logic would choose for this item, used only for the preselection. It
    // may be null.
    const CDevicesFormat* preferred = m_devices.FindTranscodingFormatVideo(*record, m_item, choice, forced, false, false);
    for (const auto& f : record->Definition->VideoFormats) {
      if (!f->Encode) continue;
      m_format->addItem(CConversionTexts::Entry(f->Format, f->Id), Q(f->Id));
      if (preferred && vxm::EqualsNoCase(preferred->Id, f->Id)) m_format->setCurrentIndex(m_format->count() - 1);
    }
    // The device's own settings replace what the user had set. A ratio of 2 ticks the box and
    // selects entry 2, while 0 clears the box and leaves the list selection alone. The upper bound
    // keeps an index the list does not have from being selected.
    m_aspect->setChecked(record->TranscodingAspectRatio != 0);
    if (record->TranscodingAspectRatio > 0 && record->TranscodingAspectRatio < m_aspectList->count())
      m_aspectList->setCurrentIndex(record->TranscodingAspectRatio);
    m_upscale->setChecked(record->TranscodingUpscale);
    // setChecked does not emit clicked, so the handler that normally enables this list does not
    // run.
    m_aspectList->setEnabled(m_aspect->isChecked());
  }
  UpdateSubtitleControls();
  // Fills the codecs and subtitle modes for the format just preselected. It comes after the
  // device's settings, so its final update takes them into account.
  OnFormatChange();
}

void CDlgTranscodeFileVideo::OnFormatChange() {
  for (QComboBox* box : {m_videoCodec, m_audioCodec, m_subtitleMode, m_externalMode}) box->clear();
  std::unique_ptr<CDBDevice> record = LoadSelectedDevice();
  const std::string format = SelectedName(m_format);
  if (record && record->Definition && !format.empty()) {
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    // Called for the codec ids it leaves in choice; the returned format is not needed. The ids
    // belong to the device's own preference, so they take effect only if the selected format
    // offers the same codecs.
    m_devices.FindTranscodingFormatVideo(*record, m_item, choice, forced, false, false);
    const std::string& definition = record->Definition->Id;
    FillCodecs(m_videoCodec, m_devices.GetTranscodeVideoCodecs(definition, format), choice.VideoCodecID);
    FillCodecs(m_audioCodec, m_devices.GetTranscodeVideoAudioCodecs(definition, format), choice.AudioCodecID);
  }
  // Done even without a device record or format, because the mode lists were cleared above and do
  // not depend on either.
  FillSubtitleModes();
  UpdateFullTranscoding();
}

// Rebuilds both mode lists and puts each back on its first entry, so a mode picked earlier is
// lost. The embedded stream's codec decides whether burning in is offered for it.
void CDlgTranscodeFileVideo::FillSubtitleModes() {
  m_subtitleMode->clear();
  m_externalMode->clear();
  m_subtitleMode->addItem(CMsg(kCopyText), kCopy);
  std::unique_ptr<CDBStream> stream;
  CDB* db = CDB::GetDB(false);
  // An ID of 0 stands for no selected stream and skips the database lookup.
  const int64_t streamId = m_subtitleStream->currentIndex() < 0 ? 0 : m_subtitleStream->currentData().toLongLong();
  int32_t codecId = 0;
  if (db && db->IsOpen() && streamId > 0) {
    db->GetStream(streamId, stream);
    if (stream) codecId = stream->CodecID;
  }
  // Burning in is offered for picture subtitles only. A stream with codec 94214 gets copy, burn
  // and drop; a text subtitle, or a stream that could not be loaded, gets copy and drop.
  for (const int32_t picture : kPictureSubtitleCodecs)
    if (codecId == picture) m_subtitleMode->addItem(CMsg(kBurnText), kBurn);
  m_subtitleMode->addItem(CMsg(kDropText), kDrop);
  m_subtitleMode->setCurrentIndex(0);
  // Burn comes first and is thus the default, so ticking the external subtitle forces full
  // transcoding until the user picks embed.
  m_externalMode->addItem(CMsg(kBurnText), kBurn);
  m_externalMode->addItem(CMsg(kEmbedText), kEmbed);
  m_externalMode->setCurrentIndex(0);
  UpdateFullTranscoding();
}

void CDlgTranscodeFileVideo::OnVideo() {
  m_videoStream->setEnabled(m_video->isChecked());
  // A codec can be chosen only with both the box ticked and a device selected, since the codecs
  // come from the device. The stream does not need a device.
  m_videoCodec->setEnabled(m_video->isChecked() && HasDevice());
}

void CDlgTranscodeFileVideo::OnAudio() {
  m_audioStream->setEnabled(m_audio->isChecked());
  m_audioCodec->setEnabled(m_audio->isChecked() && HasDevice());
}

// Keeps embedded and external subtitles mutually exclusive: at most one box is ticked, and the
// other is disabled until it is cleared. Each list follows its box, and the modes need a device as
// well.
void CDlgTranscodeFileVideo::UpdateSubtitleControls() {
  if (!m_hasEmbedded) m_subtitle->setChecked(false);
  if (!m_hasExternal) m_external->setChecked(false);
  const bool device = HasDevice();
  // The order settles the case of both boxes being ticked: the embedded one wins, because the
  // external one is already cleared when the next line looks at it.
  if (m_subtitle->isChecked()) m_external->setChecked(false);
  if (m_external->isChecked()) m_subtitle->setChecked(false);
  m_subtitle->setEnabled(m_hasEmbedded && !m_external->isChecked());
  m_external->setEnabled(m_hasExternal && !m_subtitle->isChecked());
  m_subtitleStream->setEnabled(m_subtitle->isChecked());
  m_subtitleMode->setEnabled(m_subtitle->isChecked() && device);
  m_externalList->setEnabled(m_external->isChecked());
  m_externalMode->setEnabled(m_external->isChecked() && device);
  UpdateFullTranscoding();
}

// Works out the state afresh from the controls, so it can be called after any change and in any
// order. An empty mode list gives an invalid value, which toInt turns into 0.
void CDlgTranscodeFileVideo::UpdateFullTranscoding() {
  const bool externalBurn = m_external->isChecked() && m_externalMode->currentData().toInt() == kBurn;
  const bool externalEmbed = m_external->isChecked() && m_externalMode->currentData().toInt() == kEmbed;
  // Burned-in subtitles become part of the picture, so the video has to be encoded again. An item
  // with the DVD title subtype forces this whatever the other controls say.
  const bool forced = m_item.Subtype == kSubtypeDvdTitle ||
                      (m_subtitle->isChecked() && m_subtitleMode->currentData().toInt() == kBurn) || externalBurn;
  // Embedding clears the tick first, so that an aspect, upscale or frame rate setting below can
  // still put it back.
  if (externalEmbed) m_full->setChecked(false);
  if (forced || m_aspect->isChecked() || m_upscale->isChecked() || m_frameRate->isChecked()) {
    m_full->setChecked(true);
    m_full->setEnabled(false);
  } else {
    // When nothing forces it any longer, the tick stays as it was and the user may remove it.
    m_full->setEnabled(true);
  }
}

// Returns the rate in thousandths of a frame per second, or 0 when the text is no usable number.
int CDlgTranscodeFileVideo::ParseFrameRate(const QString& text) {
  bool ok = false;
  // Typed with a decimal comma ("23,976") or point.
  QString number = text.trimmed();
  // With the comma turned into a point, the C locale reads both forms the same way whatever the
  // user's settings. "1,234.5" becomes "1.234.5", which is no number and gives 0.
  number.replace(u',', u'.');
  const double value = QLocale::c().toDouble(number, &ok);
  // Infinity and "not a number" can pass the conversion, so they are refused separately.
  if (!ok || !std::isfinite(value)) return 0;
  // A small allowance so that 23.976 gives 23976 whatever the binary rounding.
  const double thousandths = std::floor(value * 1000.0 + 1e-6);
  // The range is checked before the cast, so the value always fits an int. "60" gives 60000 and is
  // accepted, "60.001" gives 60001 and becomes 0, as does a negative rate.
  return thousandths < 0 || thousandths > 60000 ? 0 : static_cast<int>(thousandths);
}

void CDlgTranscodeFileVideo::accept() {
  // Starts from defaults, so fields of unticked options keep their default and nothing from an
  // earlier, refused OK remains.
  m_result = SResult();
  const int64_t deviceId = CDeviceChoiceList::SelectedId(m_device);
  if (deviceId <= 0) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kNoDevice), QString(), true));
    return;
  }
  m_result.device = deviceId;
  std::unique_ptr<CDBDevice> record = LoadSelectedDevice();
  m_result.format = SelectedName(m_format);
  // This and the next two checks keep the dialog open without a message.
  if (!record || m_result.format.empty()) return;
  if (m_video->isChecked()) m_result.videoCodec = SelectedName(m_videoCodec);
  if (m_audio->isChecked()) m_result.audioCodec = SelectedName(m_audioCodec);
  // A ticked stream must have a codec. An unticked one has an empty codec by design and passes.
  if ((m_video->isChecked() && m_result.videoCodec.empty()) || (m_audio->isChecked() && m_result.audioCodec.empty()))
    return;
  if ((m_subtitle->isChecked() && m_subtitleMode->currentIndex() < 0) ||
      (m_external->isChecked() && m_externalMode->currentIndex() < 0))
    return;
  // The two subtitle sources share the same result fields. Burning is written as "burn" for an
  // embedded stream but "libass" for an external subtitle, and the number is a stream ID in the
  // first case and a subtitle ID in the second, so the mode tells which one it is.
  if (m_subtitle->isChecked()) {
    const int mode = m_subtitleMode->currentData().toInt();
    m_result.subtitleMode = mode == kBurn ? "burn" : mode == kDrop ? "drop" : "copy";
    m_result.subtitleStream = m_subtitleStream->currentData().toLongLong();
  } else if (m_external->isChecked()) {
    m_result.subtitleMode = m_externalMode->currentData().toInt() == kBurn ? "libass" : "embed";
    m_result.subtitleStream = m_externalList->currentData().toLongLong();
  }
  m_result.fullTranscoding = m_full->isChecked();
  m_result.audioSync = m_audioSync->isChecked();
  m_result.upscale = m_upscale->isChecked();
  // Index 0 is "Original", so a cleared box and that entry give the same result.
  m_result.aspectRatio = m_aspect->isChecked() ? m_aspectList->currentIndex() : 0;
  if (m_video->isChecked()) m_result.videoStream = m_videoStream->currentData().toLongLong();
  if (m_audio->isChecked()) m_result.audioStream = m_audioStream->currentData().toLongLong();
  if (m_frameRate->isChecked()) m_result.frameRate = ParseFrameRate(m_frameRateText->text());
  QDialog::accept();
}

CDBForcedFile CDlgTranscodeFileVideo::ForcedFile() const {
  CDBForcedFile forced;
  forced.FileID = m_item.ID;
  forced.DeviceID = m_result.device;
  forced.QueueOnly = forced.TranscodeNative = forced.Retranscode = true;
  // Until a device has been accepted, the record holds only the file, the device and the flags.
  if (m_result.device <= 0) return forced;
  forced.ContainerID = m_result.format;
  forced.VideoCodecID = m_result.videoCodec;
  forced.AudioCodecID = m_result.audioCodec;
  forced.SubtitleCodecID = m_result.subtitleMode;
  forced.IsRemuxing = m_result.fullTranscoding;
  forced.AudioSync = m_result.audioSync;
  // VideoIndex and AudioIndex receive the stream IDs stored with the list entries, not positions
  // in the lists.
  forced.VideoIndex = m_result.videoStream;
  forced.AudioIndex = m_result.audioStream;
  // A dropped subtitle is no subtitle for the server's choice.
  forced.SubtitleIndex = m_result.subtitleMode == "drop" ? -1 : m_result.subtitleStream;
  forced.AspectRatio = m_result.aspectRatio;
  forced.Upscale = m_result.upscale;
  forced.FrameRate = m_result.frameRate;
  return forced;
}
