#pragma once
// The options' Transcoding page: the size and age limits of the transcoding
// folder, the daily hours of manual transcoding, the folder's size (walked
// on a worker each time the page shows) and the two delete buttons, which act
// at once on a worker and remove only the transcoder's own outputs (a file
// of another program in the folder stays). GUI thread only.
#include <QString>

#include "manager/dialogs/PropertyPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimeEdit;

class CPPOptionsTranscoding : public CPropertyPage {
  Q_OBJECT
public:
  CPPOptionsTranscoding() = default;
  ~CPPOptionsTranscoding() override;

  void OnCreate() override;
  void OnSetActive() override;
  bool OnKillActive() override;
  bool OnApply() override;

  // The buttons: ask, then delete the outputs (thumbnails, or all but them).
  void OnDeleteTranscoded();
  void OnDeleteThumbnails();
  // Bytes of the regular files below `folder` (symbolic links not followed).
  static int64_t FolderSize(const std::string& folder);
  // Deletes the outputs below `folder` that are thumbnails (`thumbnails`) or
  // are not; the number deleted.
  static int DeleteOutputs(const std::string& folder, bool thumbnails);

  QCheckBox* LimitSize = nullptr;
  QLineEdit* MaxSize = nullptr;
  QCheckBox* LimitAge = nullptr;
  QLineEdit* MaxAge = nullptr;
  QLabel* SizeText = nullptr;
  QCheckBox* LimitHours = nullptr;
  QTimeEdit* From = nullptr;
  QTimeEdit* To = nullptr;

Q_SIGNALS:
  // The shown folder size was refreshed.
  void SizeShown();

private:
  void ApplyEnableRules();
  void RefreshSize();
  void Delete(int question, bool thumbnails);

  std::string m_folder;
};
