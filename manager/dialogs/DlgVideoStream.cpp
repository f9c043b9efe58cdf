/*
 * Fills a form from the caller's item and the capture devices, then on OK writes the choices back
 * and probes the chosen devices for their streams. The device vectors stay parallel to their combo
 * boxes, which is how a selected row leads back to a device string. accept() first refuses bad
 * input, then fills the item, and closes only if the probes succeed. The starting title and rating
 * are remembered so that it can tell the caller what changed.
 */
#include "manager/dialogs/DlgVideoStream.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <map>

#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/DialogLabels.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"
#include "manager/shell/WorkerJob.h"

namespace {

constexpr int kPicture = 136;
constexpr int kTypeCapture = 60;
constexpr int kKindVideo = 11;
constexpr int kKindAudio = 10;
// These limits feed both the port validator and the error text, so the two agree.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;
constexpr int kBadPort = 45718;
constexpr int kNumberRange = 48139;
enum EText { kUnknown = 290, kEmptyName = 291, kUntitled = 344, kNoStream = 668, kSameAddress = 669 };
enum ELabel { kTitle = 1, kAddress, kPort, kVideo, kKeep, kResizeText, kBitrate, kKbits, kAudio, kRating, kEditCaption,
              kHeadingText, kProbing };
constexpr const char* kSizes[] = {"1920x1080", "1280x720", "720x576", "720x480", "640x480", "320x240"};

int Label(int n) { return vxm::dialog::Label(CDlgVideoStream::kDialogId, n); }

void ShowError(QWidget* parent, int text, const QString& content = QString()) {
  ThePrompt().Ask(CPromptRequest::Error(parent, CMsg(text), content, true));
}

}  // namespace

CDlgVideoStream::CDlgVideoStream(CDBItemFile& item, ICaptureDevices& capture, QWidget* parent)
    : QDialog(parent),
      m_item(item),
      m_capture(capture),
      m_heading(new CDialogHeading(this, CMsg(vxm::dialog::Caption(kDialogId)), CMsg(Label(kHeadingText)))),
      m_title(new QLineEdit(this)),
      m_address(new QComboBox(this)),
      m_port(new QLineEdit(QStringLiteral("6000"), this)),
      m_video(new QCheckBox(CMsg(Label(kVideo)), this)),
      m_videoList(new QComboBox(this)),
      m_keep(new QRadioButton(CMsg(Label(kKeep)), this)),
      m_resize(new QRadioButton(CMsg(Label(kResizeText)), this)),
      m_size(new QComboBox(this)),
      m_bitrate(new QSlider(Qt::Horizontal, this)),
      m_bitrateText(new QLineEdit(this)),
      m_audio(new QCheckBox(CMsg(Label(kAudio)), this)),
      m_audioList(new QComboBox(this)),
      m_rating(new QComboBox(this)) {
  setObjectName(QStringLiteral("DlgVideoStream"));
  setWindowTitle(item.ID > 0 ? CMsg(Label(kEditCaption)).Text() : CMsg(vxm::dialog::Caption(kDialogId)).Text());
  // An ID above 0 marks an item already stored, which gets the edit caption instead of the add
  // caption.
  if (item.ID > 0) m_heading->SetHeading(CMsg(Label(kEditCaption)), CMsg(Label(kHeadingText)));
  // The built-in picture is used only when the item's thumbnail can't be set. RememberPicture()
  // comes after this, so it sees the picture the dialog starts with.
  if (!m_heading->SetThumbnail(item.ThumbnailID)) m_heading->SetBuiltInPicture(kPicture);
  m_heading->Picture()->SetReadOnly(false);
  m_heading->RememberPicture();
  m_port->setValidator(new QIntValidator(kMinPort, kMaxPort, m_port));
  m_bitrateText->setReadOnly(true);
  m_bitrateText->setMaximumWidth(60);
  m_bitrate->setRange(300, 4000);
  m_bitrate->setValue(500);
  // Written by hand because the slider's valueChanged isn't connected until the end of the
  // constructor.
  m_bitrateText->setText(QStringLiteral("500"));
  for (const char* size : kSizes) m_size->addItem(QLatin1String(size));
  m_size->setCurrentIndex(0);
  m_keep->setChecked(true);
  m_size->setEnabled(false);

  auto* grid = new QGridLayout;
  // The row number advances only with the last widget of a grid row, so new fields must keep the
  // increment there.
  int row = 0;
  grid->addWidget(new QLabel(CMsg(Label(kTitle)), this), row, 0);
  grid->addWidget(m_title, row++, 1, 1, 3);
  grid->addWidget(new QLabel(CMsg(Label(kAddress)), this), row, 0);
  grid->addWidget(m_address, row, 1);
  grid->addWidget(new QLabel(CMsg(Label(kPort)), this), row, 2);
  grid->addWidget(m_port, row++, 3);
  grid->addWidget(m_video, row, 0);
  grid->addWidget(m_videoList, row++, 1, 1, 3);
  grid->addWidget(m_keep, row++, 1, 1, 3);
  grid->addWidget(m_resize, row, 1);
  grid->addWidget(m_size, row++, 2, 1, 2);
  grid->addWidget(new QLabel(CMsg(Label(kBitrate)), this), row, 0);
  auto* bitrateRow = new QHBoxLayout;
  bitrateRow->addWidget(m_bitrate, 1);
  bitrateRow->addWidget(m_bitrateText);
  bitrateRow->addWidget(new QLabel(CMsg(Label(kKbits)), this));
  grid->addLayout(bitrateRow, row++, 1, 1, 3);
  grid->addWidget(m_audio, row, 0);
  grid->addWidget(m_audioList, row++, 1, 1, 3);
  grid->addWidget(new QLabel(CMsg(Label(kRating)), this), row, 0);
  grid->addWidget(m_rating, row++, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addWidget(buttons);
  setMinimumWidth(560);

  m_title->setText(item.Title.empty() ? CMsg(kUntitled).Text() : QString::fromStdString(item.Title));
  // The designed "<Untitled>" stays the default, selected, so typing replaces it.
  m_title->selectAll();
  m_title->setFocus();
  CGUIFuncs::FillComboParentalRatings(m_rating);
  // The combo index is the rating value itself, and accept() stores it back as such. Clamping
  // keeps a value beyond the list selectable: with five entries, a rating of 9 shows as index 4.
  m_rating->setCurrentIndex(std::clamp(item.Parental, 0, m_rating->count() - 1));
  PopulateDevices();
  PopulateNICs();
  // Called after the device lists are filled, since both handlers look at the item counts.
  OnVideo();
  OnAudio();
  // Taken from the item, not from the title box: an item without a title starts as "", so
  // accepting the default title counts as a change.
  m_startTitle = QString::fromStdString(item.Title);
  m_startRating = item.Parental;

  connect(m_video, &QCheckBox::clicked, this, &CDlgVideoStream::OnVideo);
  connect(m_audio, &QCheckBox::clicked, this, &CDlgVideoStream::OnAudio);
  connect(m_keep, &QRadioButton::clicked, this, [this] { m_size->setEnabled(!m_keep->isChecked()); });
  connect(m_resize, &QRadioButton::clicked, this, [this] { m_size->setEnabled(true); });
  connect(m_bitrate, &QSlider::valueChanged, this, [this](int value) { m_bitrateText->setText(QString::number(value)); });
}

CDlgVideoStream::~CDlgVideoStream() = default;

// Keeps the device vectors in the same order as the combo entries. Chosen() uses the combo index
// in the vector, so sorting or filtering just one of them would select the wrong device.
void CDlgVideoStream::PopulateDevices() {
  m_videoDevices = m_capture.VideoDevices();
  m_audioDevices = m_capture.AudioDevices();
  for (auto [list, devices] : {std::make_pair(m_videoList, &m_videoDevices), std::make_pair(m_audioList, &m_audioDevices)}) {
    list->clear();
    for (const SCaptureDevice& device : *devices) list->addItem(device.name);
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
  }
}

// Lists one address per interface, sorted by interface name because the map orders its keys. If
// the system query fails the list is empty, and so is the address box.
QStringList CDlgVideoStream::LocalAddresses() {
  QStringList entries;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return entries;
  std::map<std::string, std::string> byName;  // interface name -> first IPv4 address
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family is read;
    // the cast below is valid only for AF_INET.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text) == "127.0.0.1") continue;
    // emplace leaves an existing key alone, so an interface with several addresses keeps its
    // first.
    byName.emplace(a->ifa_name, text);
  }
  // The map holds copies of the names and addresses, so the system's list can be released before
  // the entries are made.
  freeifaddrs(list);
  for (const auto& [name, address] : byName)
    entries << QStringLiteral("%1: %2").arg(QString::fromStdString(address),
                                            name.empty() ? CMsg(kUnknown).Text() : QString::fromStdString(name));
  return entries;
}

void CDlgVideoStream::PopulateNICs() {
  m_address->clear();
  m_address->addItems(LocalAddresses());
  m_address->setCurrentIndex(m_address->count() > 0 ? 0 : -1);
}

// A ticked box with no devices keeps its list disabled.
void CDlgVideoStream::OnVideo() { m_videoList->setEnabled(m_video->isChecked() && m_videoList->count() > 0); }
void CDlgVideoStream::OnAudio() { m_audioList->setEnabled(m_audio->isChecked() && m_audioList->count() > 0); }

// Returns the device string, not the name shown in the list. The index is checked against the
// vector as well, so an empty list, whose index is -1, gives "".
std::string CDlgVideoStream::Chosen(const QCheckBox* box, const QComboBox* list,
                                    const std::vector<SCaptureDevice>& devices) const {
  const int index = list->currentIndex();
  if (!box->isChecked() || index < 0 || index >= static_cast<int>(devices.size())) return {};
  return devices[index].device;
}

void CDlgVideoStream::accept() {
  const QString title = m_title->text().trimmed();
  if (title.isEmpty()) return ShowError(this, kEmptyName);
  // A checked box without a device counts as unchecked.
  const std::string video = Chosen(m_video, m_videoList, m_videoDevices);
  const std::string audio = Chosen(m_audio, m_audioList, m_audioDevices);
  if (video.empty() && audio.empty()) return ShowError(this, kNoStream);
  // The validator limits typing but still lets an empty or incomplete number stand, so the final
  // text is tested here.
  if (!m_port->hasAcceptableInput()) {
    ShowError(this, kBadPort, FormatMsg(kNumberRange, {QString::number(kMinPort), QString::number(kMaxPort)}));
    m_port->setFocus();
    return;
  }
  m_item.Type = kTypeCapture;
  m_item.Title = m_item.SortTitle = title.toStdString();
  m_item.Parental = m_rating->currentIndex();
  const QString entry = m_address->currentText();
  // Keeps the part before the first colon, dropping the interface name: "a.b.c.d: eth0" has its
  // colon at index 7 and gives "a.b.c.d", so port 6000 makes the path "a.b.c.d:6000". An empty
  // address box gives ":6000".
  const QString address = entry.left(entry.indexOf(QLatin1Char(':')) < 0 ? 0 : entry.indexOf(QLatin1Char(':')));
  m_item.Path = (address + QLatin1Char(':') + m_port->text()).toStdString();
  CDB* db = CDB::GetDB(false);
  // Only a new item is tested, because a stored one could find itself under its own path. Without
  // an open database the test is skipped.
  if (m_item.ID <= 0 && db && db->IsOpen() && db->GetFileID(m_item.Path) > 0) return ShowError(this, kSameAddress);
  // The star appears only with an audio device: video V and audio A give "V*A", video alone "V",
  // audio alone "*A".
  m_item.FileName = video + (audio.empty() ? std::string() : "*" + audio);
  // Emptied before probing so that streams from earlier devices, or from an earlier OK whose probe
  // failed, don't remain.
  m_item.AudioStreams.clear();
  m_item.VideoStreams.clear();
  bool probed = false;
  RunWorkerJob(this, CMsg(Label(kProbing)), [&] {
    // A device not chosen counts as success; the earlier test guarantees at least one real probe.
    // If the video probe fails, audio isn't tried. The job captures locals by reference and its
    // result is read right after, so it must have finished when RunWorkerJob returns.
    probed = (video.empty() || m_capture.Probe(video, kKindVideo, m_item)) &&
             (audio.empty() || m_capture.Probe(audio, kKindAudio, m_item));
    CDB::CloseDB(false);
    return probed;
  });
  // Still false if the job never ran. The dialog stays open, so the user can choose another
  // device.
  if (!probed) return;
  if (title != m_startTitle) m_changed = true;
  // A new rating sets both flags, letting the caller tell it apart from a change of title or
  // picture.
  if (m_item.Parental != m_startRating) m_changed = m_parentalChanged = true;
  if (m_heading->StoreChangedPicture(m_item)) m_changed = true;
  QDialog::accept();
}
