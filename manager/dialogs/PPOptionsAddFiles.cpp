/*
 * Shows eight switches of the sheet's folder-update record as check boxes. OnCreate fills the
 * boxes from the record and OnApply copies them back into it, so OnCreate has to run first: until
 * then the box pointers are null. In between, ApplyEnableRules greys out the boxes that depend on
 * others.
 */
#include "manager/dialogs/PPOptionsAddFiles.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "manager/dialogs/PSOptions.h"
#include "manager/shell/Msg.h"

CPPOptionsAddFiles::CPPOptionsAddFiles(CPSOptions& sheet) : m_sheet(sheet) {}

void CPPOptionsAddFiles::OnCreate() {
  const CDBUpdateFolderSettings& s = m_sheet.FolderSettings();
  // The page is the first parent; boxes placed in a group's layout pass to that group.
  auto box = [this](int textId, bool checked) {
    auto* check = new QCheckBox(CMsg(textId), this);
    check->setChecked(checked);
    return check;
  };
  AddNew = box(48150, s.Setting1);
  DeleteMissing = box(48151, s.Setting2);
  UpdateExisting = box(48152, s.Setting3);
  ReloadThumbnails = box(48154, s.Setting4);
  ExternalThumbs = box(48156, s.Setting5);
  LoadMetadata = box(48157, s.Setting6);
  CreateThumbs = box(48158, s.Setting7);
  LoadSubtitles = box(48159, s.Setting8);

  auto* update = new QGroupBox(CMsg(48153), this);
  auto* updateLayout = new QVBoxLayout(update);
  updateLayout->addWidget(UpdateExisting);
  updateLayout->addWidget(ReloadThumbnails);
  auto* metadata = new QGroupBox(CMsg(48155), this);
  auto* metadataLayout = new QVBoxLayout(metadata);
  for (QCheckBox* check : {LoadMetadata, CreateThumbs, ExternalThumbs, LoadSubtitles}) metadataLayout->addWidget(check);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddNew);
  layout->addWidget(DeleteMissing);
  layout->addWidget(update);
  layout->addWidget(metadata);
  layout->addStretch(1);

  // `clicked` comes from the user and not from setChecked, hence the direct call below for the
  // starting state.
  connect(UpdateExisting, &QCheckBox::clicked, this, &CPPOptionsAddFiles::ApplyEnableRules);
  connect(CreateThumbs, &QCheckBox::clicked, this, &CPPOptionsAddFiles::ApplyEnableRules);
  ApplyEnableRules();
}

void CPPOptionsAddFiles::ApplyEnableRules() {
  // Only the enabled state changes. A greyed box keeps its check mark, so switching the other box
  // off and on again loses nothing.
  ReloadThumbnails->setEnabled(UpdateExisting->isChecked() && CreateThumbs->isChecked());
  ExternalThumbs->setEnabled(CreateThumbs->isChecked());
}

bool CPPOptionsAddFiles::OnApply() {
  CDBUpdateFolderSettings& s = m_sheet.FolderSettings();
  s.Setting1 = AddNew->isChecked();
  s.Setting2 = DeleteMissing->isChecked();
  s.Setting3 = UpdateExisting->isChecked();
  // With UpdateExisting off, a mark left in the greyed box is stored as false. The other settings
  // are stored just as their boxes are checked.
  s.Setting4 = UpdateExisting->isChecked() && ReloadThumbnails->isChecked();
  s.Setting5 = ExternalThumbs->isChecked();
  s.Setting6 = LoadMetadata->isChecked();
  s.Setting7 = CreateThumbs->isChecked();
  s.Setting8 = LoadSubtitles->isChecked();
  return true;
}
