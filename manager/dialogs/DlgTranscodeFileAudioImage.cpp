/*
 * Collects a device, a conversion format and a codec for one music file or picture, each choice
 * narrowing the next. Choosing a device refills the format list and preselects the format the
 * device logic would pick; choosing a format refills the codec list. OK copies the selections into
 * m_result, from which ForcedFile builds the record for the conversion. The item and the device
 * definitions are held by reference and must outlive the dialog, since ForcedFile still reads the
 * item afterwards.
 */
#include "manager/dialogs/DlgTranscodeFileAudioImage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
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
constexpr int kTypeMusic = 10;
constexpr int kTypePicture = 12;
enum EText { kHeadingTitle = 439, kNoDevice = 441, kHeadingText = 447 };
enum ELabel { kTitle = 1, kDevice, kFormat, kCodec };

int Label(int n) { return vxm::dialog::Label(CDlgTranscodeFileAudioImage::kDialogId, n); }
QString Q(const std::string& text) { return QString::fromStdString(text); }
QComboBox* Combo(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(12);
  return box;
}
// Reads the id stored with the entry, not its visible text. The empty string stands for "nothing
// selected", and the callers test for it.
std::string SelectedName(const QComboBox* box) {
  return box->currentIndex() < 0 ? std::string() : box->currentData().toString().toStdString();
}

}  // namespace

CDlgTranscodeFileAudioImage::CDlgTranscodeFileAudioImage(const CDBItemFile& item, CDevices& devices, QWidget* parent)
    : QDialog(parent),
      m_item(item),
      m_devices(devices),
      m_title(new QLineEdit(this)),
      m_device(Combo(this, "device")),
      m_source(new QLabel(this)),
      m_streams(Combo(this, "streams")),
      m_format(Combo(this, "format")),
      m_codec(Combo(this, "codec")) {
  setObjectName(QStringLiteral("DlgTranscodeFileAudioImage"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  auto* heading = new CDialogHeading(this, CMsg(kHeadingTitle), CMsg(kHeadingText));
  // The built-in picture is the fallback when no thumbnail could be set.
  if (!heading->SetThumbnail(item.ThumbnailID)) heading->SetBuiltInPicture(kPicture);
  m_title->setReadOnly(true);
  m_title->setText(Q(item.Title));
  m_source->setTextFormat(Qt::RichText);
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);
  grid->addWidget(new QLabel(CMsg(Label(kTitle)), this), 0, 0);
  grid->addWidget(m_title, 0, 1, 1, 2);
  grid->addWidget(new QLabel(CMsg(Label(kDevice)), this), 1, 0);
  grid->addWidget(m_device, 1, 1, 1, 2);
  grid->addWidget(new QLabel(CMsg(Label(kFormat)), this), 2, 0);
  grid->addWidget(m_source, 2, 1);
  grid->addWidget(m_format, 2, 2);
  grid->addWidget(new QLabel(CMsg(Label(kCodec)), this), 3, 0);
  grid->addWidget(m_streams, 3, 1);
  grid->addWidget(m_codec, 3, 2);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addWidget(buttons);
  setMinimumWidth(600);

  CDeviceChoiceList::Fill(m_device, m_devices, m_deviceRows);
  m_source->setText(CConversionTexts::SourceLine(item));
  if (IsMusic()) {
    for (size_t i = 0; i < item.AudioStreams.size(); ++i)
      m_streams->addItem(CConversionTexts::AudioStream(*item.AudioStreams[i], false), static_cast<int>(i));
  } else {
    // A picture is described by container, size and depth, for example "JPEG [4000x3000] 24 BPP".
    for (size_t i = 0; i < item.VideoStreams.size(); ++i) {
      const CDBStream& s = *item.VideoStreams[i];
      m_streams->addItem(QStringLiteral("%1 [%2x%3] %4 BPP")
                             .arg(Q(item.ContainerName))
                             .arg(s.Width)
                             .arg(s.Height)
                             .arg(s.BitsPerPixel),
                         static_cast<int>(i));
    }
  }
  m_streams->setCurrentIndex(m_streams->count() > 0 ? 0 : -1);
  // activated fires only when the user picks an entry. The lists can therefore be filled and
  // preselected in code without starting these handlers, but code that changes the device must
  // call OnDeviceChange itself.
  connect(m_device, &QComboBox::activated, this, &CDlgTranscodeFileAudioImage::OnDeviceChange);
  connect(m_format, &QComboBox::activated, this, &CDlgTranscodeFileAudioImage::OnFormatChange);
  // Fills the format and codec lists for the device that is selected at the start.
  OnDeviceChange();
}

CDlgTranscodeFileAudioImage::~CDlgTranscodeFileAudioImage() = default;

bool CDlgTranscodeFileAudioImage::IsMusic() const { return m_item.Type == kTypeMusic; }

// Returns false and leaves the format and codec lists alone when the device cannot be selected.
bool CDlgTranscodeFileAudioImage::SelectDevice(int64_t deviceId) {
  if (!CDeviceChoiceList::Select(m_device, deviceId)) return false;
  OnDeviceChange();
  return true;
}

std::unique_ptr<CDBDevice> CDlgTranscodeFileAudioImage::LoadSelectedDevice() {
  return CDeviceChoiceList::LoadSelected(m_device, m_devices);
}

// Empties both dependent lists first, so no format or codec of the previous device can survive an
// early return. An id of 0 or less means that no device is chosen, and both lists are then
// disabled.
void CDlgTranscodeFileAudioImage::OnDeviceChange() {
  m_format->clear();
  m_codec->clear();
  const bool device = CDeviceChoiceList::SelectedId(m_device) > 0;
  m_format->setEnabled(device);
  m_codec->setEnabled(device);
  if (!device) return;
  std::unique_ptr<CDBDevice> record = LoadSelectedDevice();
  if (!record || !record->Definition) return;
  CDevicesFormatChoice choice;
  CDBForcedFile forced;
  // The format the device logic would choose by itself for this item. It serves only as the
  // preselection and may be null.
  const CDevicesFormat* preferred =
      IsMusic() ? m_devices.FindTranscodingFormatAudio(*record, m_item, choice, forced, false)
                : m_devices.FindTranscodingFormatImage(*record, m_item, choice, false, forced, false);
  const CDevice::FormatList* formats =
      m_devices.GetDeviceFormats(IsMusic() ? kTypeMusic : kTypePicture, record->Definition->Id);
  if (formats) {
    for (const auto& f : *formats) {
      // Formats that cannot be encoded to are no use as a target, and the thumbnail format is not
      // offered as a conversion.
      if (!f->Encode || f->Special == "thumbnail") continue;
      m_format->addItem(CConversionTexts::Entry(f->Format, f->Id), Q(f->Id));
      // Qt makes the first entry added to an empty list current, so that one stays selected when
      // no id matches. Ids are compared without regard to case.
      if (preferred && vxm::EqualsNoCase(preferred->Id, f->Id)) m_format->setCurrentIndex(m_format->count() - 1);
    }
  }
  // Needed because selecting a format in code does not emit activated; the codec list would stay
  // empty.
  OnFormatChange();
}

void CDlgTranscodeFileAudioImage::OnFormatChange() {
  m_codec->clear();
  std::unique_ptr<CDBDevice> record = LoadSelectedDevice();
  const std::string format = SelectedName(m_format);
  if (!record || !record->Definition || format.empty()) return;
  const std::string& definition = record->Definition->Id;
  // Generic because it serves both the audio and the image codec lists. A null list adds nothing.
  auto add = [this](const auto* codecs) {
    if (!codecs) return;
    for (const auto& c : *codecs)
      if (c->Encode) m_codec->addItem(CConversionTexts::Entry(c->Codec, c->Id), Q(c->Id));
  };
  if (IsMusic())
    add(m_devices.GetTranscodeAudioCodecs(definition, format));
  else
    add(m_devices.GetTranscodeImageCodecs(definition, format));
  // With no codec to offer, the index is -1 and SelectedName yields an empty codec.
  m_codec->setCurrentIndex(m_codec->count() > 0 ? 0 : -1);
}

void CDlgTranscodeFileAudioImage::accept() {
  // Starts from defaults so that nothing from an earlier, refused OK remains.
  m_result = SResult();
  const int64_t deviceId = CDeviceChoiceList::SelectedId(m_device);
  if (deviceId <= 0) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kNoDevice), QString(), true));
    return;
  }
  m_result.device = deviceId;
  std::unique_ptr<CDBDevice> record = LoadSelectedDevice();
  m_result.format = SelectedName(m_format);
  // Without a device record or a format the dialog stays open with no message. A missing codec, by
  // contrast, is accepted and stays empty.
  if (!record || m_result.format.empty()) return;
  m_result.codec = SelectedName(m_codec);
  QDialog::accept();
}

CDBForcedFile CDlgTranscodeFileAudioImage::ForcedFile() const {
  CDBForcedFile forced;
  forced.FileID = m_item.ID;
  forced.DeviceID = m_result.device;
  forced.QueueOnly = forced.TranscodeNative = forced.Retranscode = true;
  // Before a device has been accepted, its id is -1 and the record carries no format or codec.
  if (m_result.device <= 0) return forced;
  // The conditional selects the field to assign to: music fills AudioCodecID, a picture fills
  // VideoCodecID.
  forced.ContainerID = m_result.format;
  (IsMusic() ? forced.AudioCodecID : forced.VideoCodecID) = m_result.codec;
  return forced;
}
