/*
 * Shows a device record's conversion settings as controls and writes them back on save. The
 * constructor fills the controls from the record, lays them out, and wires the gating check boxes
 * to ApplyEnableRules, which it also calls once so that the first display is consistent.
 * SaveValues checks the language text, has a forced aspect confirmed, and then copies the
 * remaining controls into the record. In the record a limit of 0 means no limit: each limit's
 * check box is derived from its value, and an unticked box is stored as 0.
 */
#include "manager/dialogs/DlgDevicePPTranscoding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "core/db/DBDevice.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WholeMatch.h"

namespace {

using namespace vxm::prompt;
constexpr int kBadLanguages = 298;
constexpr int kLanguageHelp = 299;
constexpr int kAskForceAspect = 301;
constexpr int kForceAspectNote = 302;
// The position in this array is the value kept in TranscodingAspectRatio, so reordering or
// inserting entries would change the meaning of stored records.
constexpr int kAspectTexts[] = {297, 48323, 48324, 48325, 48326, 48327};
constexpr int kMaxSide = 16384;

// A value of 0 or less gives an empty field, which SaveValues reads back as 0. The edit belongs to
// the parent and the validator to the edit.
QLineEdit* SideEdit(int value, QWidget* parent) {
  auto* edit = new QLineEdit(value > 0 ? QString::number(value) : QString(), parent);
  edit->setValidator(new QIntValidator(0, kMaxSide, edit));
  edit->setMaximumWidth(70);
  return edit;
}

}  // namespace

CDlgDevicePPTranscoding::CDlgDevicePPTranscoding(CDBDevice& device, QWidget* parent)
    : CDlgDevicePage(device, parent) {
  Transcode = new QCheckBox(CMsg(48320), this);
  Transcode->setChecked(device.DeviceTranscoding);
  Languages = new QLineEdit(QString::fromStdString(device.TranscodingLanguage), this);
  ForceAspect = new QCheckBox(CMsg(48322), this);
  Aspect = new QComboBox(this);
  for (const int text : kAspectTexts) Aspect->addItem(CMsg(text));
  ForceAspect->setChecked(device.TranscodingAspectRatio != 0);
  const int ratio = device.TranscodingAspectRatio;
  // A stored ratio outside the list, such as 9 with six entries, selects entry 0 instead.
  Aspect->setCurrentIndex(ratio >= 0 && ratio < Aspect->count() ? ratio : 0);
  Upscale = new QCheckBox(CMsg(48328), this);
  Upscale->setChecked(device.TranscodingUpscale);
  LimitBitrate = new QCheckBox(CMsg(48329), this);
  Bitrate = new QSlider(Qt::Horizontal, this);
  // The range must be set before the value, because a QSlider clamps to the range it has at that
  // moment. A stored limit of 400 therefore shows as 600.
  Bitrate->setRange(kMinBitrate, kMaxBitrate);
  Bitrate->setPageStep(500);
  const bool limited = device.MaximumBitrate > 0;
  Bitrate->setValue(limited ? device.MaximumBitrate : kDefaultBitrate);
  LimitBitrate->setChecked(limited);
  BitrateText = new QLineEdit(QString::number(Bitrate->value()), this);
  BitrateText->setReadOnly(true);
  BitrateText->setMaximumWidth(70);
  LimitWidth = new QCheckBox(CMsg(48331), this);
  LimitWidth->setChecked(device.MaximumWidth > 0);
  Width = SideEdit(device.MaximumWidth, this);
  LimitHeight = new QCheckBox(CMsg(48332), this);
  LimitHeight->setChecked(device.MaximumHeight > 0);
  Height = SideEdit(device.MaximumHeight, this);
  AutoTranscode = new QCheckBox(CMsg(48333), this);
  AutoTranscode->setChecked(device.AutoTranscode);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Transcode, 0, 0, 1, 3);
  grid->addWidget(new QLabel(CMsg(48321), this), 1, 0);
  grid->addWidget(Languages, 1, 1, 1, 2);
  grid->addWidget(ForceAspect, 2, 0);
  grid->addWidget(Aspect, 2, 1, 1, 2);
  grid->addWidget(Upscale, 3, 0, 1, 3);
  grid->addWidget(LimitBitrate, 4, 0);
  grid->addWidget(Bitrate, 4, 1);
  auto* unit = new QHBoxLayout;
  unit->addWidget(BitrateText);
  unit->addWidget(new QLabel(CMsg(48330), this));
  grid->addLayout(unit, 4, 2);
  auto* sides = new QHBoxLayout;
  for (QWidget* widget : std::initializer_list<QWidget*>{LimitWidth, Width, LimitHeight, Height})
    sides->addWidget(widget);
  sides->addStretch(1);
  grid->addLayout(sides, 5, 0, 1, 3);
  grid->addWidget(AutoTranscode, 6, 0, 1, 3);
  grid->setRowStretch(7, 1);
  grid->setColumnStretch(1, 1);

  // clicked is emitted for the user's clicks but not for setChecked, so ApplyEnableRules can
  // untick boxes without calling itself again.
  for (QCheckBox* box : {Transcode, ForceAspect, LimitBitrate, LimitWidth, LimitHeight})
    connect(box, &QCheckBox::clicked, this, &CDlgDevicePPTranscoding::ApplyEnableRules);
  connect(Bitrate, &QSlider::valueChanged, this, [this](int value) { BitrateText->setText(QString::number(value)); });
  ApplyEnableRules();
}

void CDlgDevicePPTranscoding::ApplyEnableRules() {
  const bool transcode = Transcode->isChecked();
  Languages->setEnabled(transcode);
  for (QCheckBox* box : {ForceAspect, Upscale, AutoTranscode}) {
    // Ticks lost here do not come back when Transcode is ticked again. This loop must run before
    // the Aspect line below, which reads ForceAspect. The bitrate and size limits do not depend on
    // Transcode.
    if (!transcode) box->setChecked(false);
    box->setEnabled(transcode);
  }
  Aspect->setEnabled(ForceAspect->isChecked());
  Bitrate->setEnabled(LimitBitrate->isChecked());
  BitrateText->setEnabled(LimitBitrate->isChecked());
  Width->setEnabled(LimitWidth->isChecked());
  Height->setEnabled(LimitHeight->isChecked());
}

bool CDlgDevicePPTranscoding::SaveValues() {
  CDBDevice& device = Device();
  device.DeviceTranscoding = Transcode->isChecked();
  // "eng,deu" fits the pattern as "eng," followed by "deu", and an empty text fits too; "en" does
  // not.
  if (!MatchesWhole(kLanguagePattern, Languages->text())) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kBadLanguages), CMsg(kLanguageHelp), true));
    return false;
  }
  if (ForceAspect->isChecked()) {
    CPromptRequest request;
    request.parent = this;
    request.mainInstruction = CMsg(kAskForceAspect);
    request.content = CMsg(kForceAspectNote);
    request.mainIcon = kIconQuestion;
    request.commonButtons = kButtonYes | kButtonNo;
    request.allowCancel = true;
    // Anything but Yes keeps the assignments below from running.
    if (ThePrompt().Ask(request) != kIdYes) return false;
  }
  device.TranscodingAspectRatio = ForceAspect->isChecked() ? Aspect->currentIndex() : 0;
  device.TranscodingUpscale = Upscale->isChecked();
  device.TranscodingLanguage = Languages->text().toStdString();
  device.MaximumBitrate = LimitBitrate->isChecked() ? Bitrate->value() : 0;
  // An unticked box stores 0 even if its field still holds a number. A ticked box with an empty
  // field also stores 0, so the page next opens with that box unticked.
  device.MaximumWidth = LimitWidth->isChecked() ? Width->text().toInt() : 0;
  device.MaximumHeight = LimitHeight->isChecked() ? Height->text().toInt() : 0;
  device.AutoTranscode = AutoTranscode->isChecked();
  return true;
}
