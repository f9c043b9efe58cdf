#pragma once
// "Update Folder Settings": what an update of a library folder does. Edits
// the caller's settings record in place (not owned); after OK the record
// holds the boxes (Setting9 keeps its other bits). OK with none of the three
// tasks (add, delete, update) is refused. GUI thread.
#include <QDialog>

#include <array>

struct CDBUpdateFolderSettings;
class QCheckBox;

class CDlgUpdateFolder : public QDialog {
  Q_OBJECT
public:
  // The boxes, in the order of the record's fields Setting1 .. Setting8,
  // then "Do not load embedded metadata" (Setting9 bit 0x100).
  enum EBox { kAddNew, kDeleteMissing, kUpdateExisting, kReloadThumbnails, kExternalThumbnails, kLoadMetadata,
              kCreateThumbnails, kSubtitles, kNoEmbeddedMetadata, kBoxCount };
  static constexpr int kDialogId = 182;
  static constexpr int kHelpContext = 43;

  CDlgUpdateFolder(CDBUpdateFolderSettings& settings, QWidget* parent);

  QCheckBox* Box(EBox box) const { return m_boxes[box]; }

  void accept() override;

private:
  void OnUpdateExisting();
  void OnCreateThumbnails();

  CDBUpdateFolderSettings& m_settings;
  std::array<QCheckBox*, kBoxCount> m_boxes{};
};
