/*
 * Edits how subtitles are burned in for a device: languages, font, size, colour, encoding and
 * scale. The controls are loaded once from the record, and the colour is kept in m_color because
 * its button shows only a swatch. SaveValues does more than copy values: turning burning on may
 * first need a font cache, and turning it off offers to delete the device's subtitled files. File
 * and font work goes through RunWorkerJob, while configuration folders are read beforehand on the
 * calling thread.
 */
#include "manager/dialogs/DlgDevicePPSubtitles.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/library/DBForcedFile.h"
#include "core/library/TranscodedOutputs.h"
#include "kit/LogManager.h"
#include "manager/dialogs/FontCache.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WholeMatch.h"
#include "manager/shell/WorkerJob.h"

namespace {

using namespace vxm::prompt;
constexpr int kBadLanguages = 298;
constexpr int kLanguageHelp = 299;
constexpr int kAskDeleteSubtitled = 715;
constexpr int kDeleteSubtitledNote = 716;
constexpr int kAskFontCache = 721;
constexpr int kFontCacheNote = 722;
constexpr int kChecking = 48359;
constexpr int kWorking = 45021;
constexpr int kUtf8 = 65001;
constexpr int kNoScale = 100;
// Together these allow about 100 seconds of waiting for one output: 2000 times 50 milliseconds.
constexpr int kRetries = 2000;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// COLORREF (0x00BBGGRR) <-> QColor.
QColor ColorOf(int colorRef) { return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF); }
// Red is the lowest byte: red 255, green 128 and blue 0 give 0x0080FF. ColorOf takes the bytes
// apart in the same order.
int ColorRefOf(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }

bool AskYesNo(QWidget* page, int instruction, int content) {
  CPromptRequest request;
  request.parent = page;
  request.mainInstruction = CMsg(instruction);
  request.content = CMsg(content);
  request.mainIcon = kIconQuestion;
  request.commonButtons = kButtonYes | kButtonNo;
  // Any answer but Yes counts as no, closing the prompt included.
  return ThePrompt().Ask(request) == kIdYes;
}

// The getter is passed as a member pointer so that both folders share one check of the connection;
// without an open one the result is empty.
std::string ConfigFolder(std::string (CDBConfig::*getter)()) {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  return config && config->IsOpen() ? (config->*getter)() : std::string();
}

}  // namespace

CDlgDevicePPSubtitles::CDlgDevicePPSubtitles(CDBDevice& device, QWidget* parent) : CDlgDevicePage(device, parent) {
  Burn = new QCheckBox(CMsg(48350), this);
  Burn->setChecked(device.SubtitlesBurn);
  Languages = new QLineEdit(QString::fromStdString(device.SubtitlesLanguage), this);
  Font = new QFontComboBox(this);
  Font->setEditable(false);
  const QString stored = QString::fromStdString(device.SubtitlesFont);
  // Tries the stored font, then Arial, then the first entry.
  int font = Font->findText(stored, Qt::MatchExactly);
  if (font < 0) font = Font->findText(QStringLiteral("Arial"), Qt::MatchExactly);
  Font->setCurrentIndex(font < 0 ? 0 : font);
  // Remembered so that SaveValues can tell a font the user picked from one that merely stands in
  // for the stored name.
  m_startFont = Font->currentIndex();
  Size = new QComboBox(this);
  for (int size = 8; size <= 34; size += 2) Size->addItem(QString::number(size));
  // The list holds the even sizes from 8 to 34; a stored size outside it, such as 13, shows as the
  // first entry.
  const int size = Size->findText(QString::number(device.SubtitlesSize), Qt::MatchExactly);
  Size->setCurrentIndex(size < 0 ? 0 : size);
  Color = new QPushButton(this);
  m_color = device.SubtitlesColor;
  ShowColor();
  Encoding = new QComboBox(this);
  CGUIFuncs::FillComboCodePages(Encoding);
  // Sorted before the lookup, because sorting moves the rows and an index found earlier would
  // point at another encoding.
  Encoding->model()->sort(0);
  int encoding = Encoding->findData(device.SubtitlesEncoding);
  if (encoding < 0) encoding = Encoding->findData(kUtf8);
  Encoding->setCurrentIndex(encoding);
  Scale = new QCheckBox(CMsg(48356), this);
  ScaleSlider = new QSlider(Qt::Horizontal, this);
  ScaleSlider->setRange(kMinScale, kMaxScale);
  ScaleSlider->setValue(device.SubtitlesScale);
  // Reads the value back from the slider, which has already confined it to its range. A scale of
  // 100 means no scaling and leaves the box unticked.
  Scale->setChecked(ScaleSlider->value() != kNoScale);
  ScaleText = new QLineEdit(QString::number(ScaleSlider->value()), this);
  ScaleText->setReadOnly(true);
  ScaleText->setMaximumWidth(60);
  auto* generate = new QPushButton(CMsg(48357), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Burn, 0, 0, 1, 3);
  const std::pair<int, QWidget*> rows[] = {{48351, Languages}, {48352, Font},     {48353, Size},
                                           {48354, Color},     {48355, Encoding}};
  int row = 1;
  for (const auto& [label, widget] : rows) {
    grid->addWidget(new QLabel(CMsg(label), this), row, 0);
    grid->addWidget(widget, row++, 1, 1, 2, widget == Color || widget == Size ? Qt::AlignLeft : Qt::Alignment());
  }
  grid->addWidget(Scale, row, 0);
  grid->addWidget(ScaleSlider, row, 1);
  auto* unit = new QHBoxLayout;
  unit->addWidget(ScaleText);
  unit->addWidget(new QLabel(CMsg(48358), this));
  grid->addLayout(unit, row++, 2);
  grid->addWidget(generate, row++, 0, Qt::AlignLeft);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);

  connect(Burn, &QCheckBox::clicked, this, &CDlgDevicePPSubtitles::ApplyEnableRules);
  connect(Scale, &QCheckBox::clicked, this, &CDlgDevicePPSubtitles::ApplyEnableRules);
  // Connected after the slider's first value was set, which is why ScaleText received its starting
  // text directly.
  connect(ScaleSlider, &QSlider::valueChanged, this, [this](int value) { ScaleText->setText(QString::number(value)); });
  connect(Color, &QPushButton::clicked, this, &CDlgDevicePPSubtitles::OnChooseColor);
  connect(generate, &QPushButton::clicked, this, &CDlgDevicePPSubtitles::GenerateFontCache);
  ApplyEnableRules();
}

void CDlgDevicePPSubtitles::ApplyEnableRules() {
  // Encoding is not in this list: it stays available whether or not subtitles are burned in.
  for (QWidget* widget : std::initializer_list<QWidget*>{Languages, Font, Size, Color})
    widget->setEnabled(Burn->isChecked());
  ScaleSlider->setEnabled(Scale->isChecked());
  ScaleText->setEnabled(Scale->isChecked());
}

void CDlgDevicePPSubtitles::ShowColor() {
  QPixmap swatch(36, 14);
  swatch.fill(ColorOf(m_color));
  Color->setIcon(QIcon(swatch));
  Color->setIconSize(swatch.size());
}

void CDlgDevicePPSubtitles::OnChooseColor() {
  const QColor chosen = QColorDialog::getColor(ColorOf(m_color), this);
  // A cancelled colour dialog returns an invalid colour, and the current one stays. A chosen
  // colour reaches the record only in SaveValues.
  if (!chosen.isValid()) return;
  m_color = ColorRefOf(chosen);
  ShowColor();
}

// The result tells whether the user agreed, not how the warm-up went; SaveValues treats a refusal
// as a reason to keep the page open.
bool CDlgDevicePPSubtitles::GenerateFontCache() {
  if (!AskYesNo(this, kAskFontCache, kFontCacheNote)) return false;
  const std::string ffmpeg = CFontCache::FfmpegOf(ConfigFolder(&CDBConfig::GetPathToTranscoders));
  RunWorkerJob(this, CMsg(kWorking), [ffmpeg] { return CFontCache::WarmUp(ffmpeg); });
  return true;
}

void CDlgDevicePPSubtitles::DeleteSubtitledFiles() {
  const int64_t deviceId = Device().ID;
  const std::string folder = ConfigFolder(&CDBConfig::GetPathToTranscoding);
  // The number and the folder are copied into the job, so it touches neither the page nor the
  // configuration connection.
  RunWorkerJob(this, CMsg(kWorking), [deviceId, folder] {
    CDB* db = CDB::GetDB(false);
    if (db && db->IsOpen()) {
      std::vector<std::unique_ptr<CDBForcedFile>> forced;
      db->GetDeviceForcedFiles(deviceId, forced, true);
      for (const auto& record : forced) {
        // The records are deleted even when no folder is configured; only the search for output
        // files is skipped then.
        db->DeleteForcedFileAll(record->FileID);
        if (folder.empty()) continue;
        for (const auto& output : CTranscodedOutputs::Find(folder, record->FileID))
          CTranscodedOutputs::DeleteWithRetries(folder, output, kRetries, kRetryPause);
      }
    }
    // The connection belongs to the worker's thread, so the job closes it itself before it ends.
    CDB::CloseDB(false);
    return true;
  });
}

bool CDlgDevicePPSubtitles::SaveValues() {
  CDBDevice& device = Device();
  // Checked before anything is written, so bad languages leave the record as it was.
  if (!MatchesWhole(kLanguagePattern, Languages->text())) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kBadLanguages), CMsg(kLanguageHelp), true));
    return false;
  }
  // Taken before the next line overwrites the flag; the question at the end depends on the change
  // from on to off.
  const bool wasBurning = device.SubtitlesBurn;
  device.SubtitlesBurn = Burn->isChecked();
  if (device.SubtitlesBurn) {
    bool present = false;
    // The job writes present through a reference, so the variable has to outlive it. The cache is
    // looked for only when burning is on.
    RunWorkerJob(this, CMsg(kChecking), [&present] { return present = CFontCache::IsPresent(); });
    if (!present && !GenerateFontCache()) return false;
  }
  // A stored font this system lacks shows as another: it stays unless the user picks one.
  if (Font->currentIndex() != m_startFont) device.SubtitlesFont = Font->currentText().toStdString();
  device.SubtitlesSize = Size->currentText().toInt();
  device.SubtitlesColor = m_color;
  device.SubtitlesEncoding = Encoding->currentData().toInt();
  // An unticked box stores 100 wherever the slider stands, which loads as unticked next time.
  device.SubtitlesScale = Scale->isChecked() ? ScaleSlider->value() : kNoScale;
  device.SubtitlesLanguage = Languages->text().toStdString();
  // Asked only when burning was on and is now off. Answering no still saves the page and leaves
  // the files in place.
  if (wasBurning && !device.SubtitlesBurn && AskYesNo(this, kAskDeleteSubtitled, kDeleteSubtitledNote))
    DeleteSubtitledFiles();
  return true;
}
