/*
 * Edits a device's rating limit and two daily time spans, each behind its own check box. The
 * constructor loads the record, separates equal times and only then connects the signals.
 * ApplyEnableRules follows the three boxes, and SaveValues writes a span's details only when its
 * box is ticked.
 */
#include "manager/dialogs/DlgDevicePPParental.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

#include "core/db/DBDevice.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/OleTime.h"

namespace {

QTimeEdit* Picker(QWidget* parent) {
  auto* picker = new QTimeEdit(parent);
  CGUIFuncs::SetTimeFormatWithoutSeconds(picker);
  return picker;
}

// The pair's end moves a minute on when both show the same time.
void KeepApart(QTimeEdit* start, QTimeEdit* end) {
  // Both pickers are watched, since an edit to either one can make the two times equal.
  for (QTimeEdit* picker : {start, end})
    QObject::connect(picker, &QTimeEdit::timeChanged, picker, [start, end] { CGUIFuncs::AdjustEqualTimes(start, end); });
}

// The layout is made without a parent; addLayout on the grid takes ownership of it.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  for (QWidget* widget : widgets) row->addWidget(widget);
  row->addStretch(1);
  return row;
}

}  // namespace

CDlgDevicePPParental::CDlgDevicePPParental(CDBDevice& device, QWidget* parent) : CDlgDevicePage(device, parent) {
  UseRating = new QCheckBox(CMsg(48340), this);
  Rating = new QComboBox(this);
  CGUIFuncs::FillComboParentalRatings(Rating);
  UseAltRating = new QCheckBox(CMsg(48341), this);
  AltStart = Picker(this);
  AltEnd = Picker(this);
  AltRating = new QComboBox(this);
  CGUIFuncs::FillComboParentalRatings(AltRating);
  Block = new QCheckBox(CMsg(48342), this);
  BlockStart = Picker(this);
  BlockEnd = Picker(this);

  // A rating of 0 doubles as "off": it unticks the box here, and SaveValues stores 0 for an
  // unticked box.
  UseRating->setChecked(device.DeviceRating != 0);
  // The stored rating is used directly as the list index, so a value outside the list falls back
  // to entry 0.
  Rating->setCurrentIndex(device.DeviceRating >= 0 && device.DeviceRating < Rating->count() ? device.DeviceRating : 0);
  UseAltRating->setChecked(device.AltRatingEnabled);
  // With the switch off the stored hours are not shown; the pickers keep their starting time.
  if (device.AltRatingEnabled) {
    AltRating->setCurrentIndex(device.AltRating >= 0 && device.AltRating < AltRating->count() ? device.AltRating : 0);
    AltStart->setTime(OleTimeOfDay(device.AltRatingStart));
    AltEnd->setTime(OleTimeOfDay(device.AltRatingEnd));
  } else {
    AltRating->setCurrentIndex(0);
  }
  Block->setChecked(device.BlockEnabled);
  if (device.BlockEnabled) {
    BlockStart->setTime(OleTimeOfDay(device.BlockStart));
    BlockEnd->setTime(OleTimeOfDay(device.BlockEnd));
  }
  // Pickers that were not loaded both start at midnight, so the pairs are separated once by hand
  // before the signals are connected.
  CGUIFuncs::AdjustEqualTimes(AltStart, AltEnd);
  CGUIFuncs::AdjustEqualTimes(BlockStart, BlockEnd);
  KeepApart(AltStart, AltEnd);
  KeepApart(BlockStart, BlockEnd);

  auto* grid = new QGridLayout(this);
  grid->addWidget(UseRating, 0, 0);
  grid->addWidget(Rating, 0, 1, Qt::AlignLeft);
  grid->addWidget(UseAltRating, 1, 0, 1, 2);
  grid->addLayout(Row({AltStart, new QLabel(CMsg(48343), this), AltEnd, AltRating}), 2, 0, 1, 2);
  grid->addWidget(Block, 3, 0, 1, 2);
  grid->addLayout(Row({BlockStart, new QLabel(CMsg(48343), this), BlockEnd}), 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(1, 1);
  for (QCheckBox* box : {UseRating, UseAltRating, Block})
    connect(box, &QCheckBox::clicked, this, &CDlgDevicePPParental::ApplyEnableRules);
  // setChecked does not emit clicked, so the first enabling has to be done by a direct call.
  ApplyEnableRules();
}

void CDlgDevicePPParental::ApplyEnableRules() {
  Rating->setEnabled(UseRating->isChecked());
  for (QWidget* widget : std::initializer_list<QWidget*>{AltStart, AltEnd, AltRating})
    widget->setEnabled(UseAltRating->isChecked());
  BlockStart->setEnabled(Block->isChecked());
  BlockEnd->setEnabled(Block->isChecked());
}

// No input is refused: the pickers and lists hold valid choices already, so the result is true.
bool CDlgDevicePPParental::SaveValues() {
  CDBDevice& device = Device();
  device.DeviceRating = UseRating->isChecked() ? Rating->currentIndex() : 0;
  device.AltRatingEnabled = UseAltRating->isChecked();
  // The record's old rating and hours stay when the switch is off. The page does not load them in
  // that state, so writing the controls back would replace them with defaults.
  if (device.AltRatingEnabled) {
    device.AltRating = AltRating->currentIndex();
    device.AltRatingStart = OleTodayAt(AltStart->time());
    device.AltRatingEnd = OleTodayAt(AltEnd->time());
  }
  device.BlockEnabled = Block->isChecked();
  if (device.BlockEnabled) {
    device.BlockStart = OleTodayAt(BlockStart->time());
    device.BlockEnd = OleTodayAt(BlockEnd->time());
  }
  return true;
}
