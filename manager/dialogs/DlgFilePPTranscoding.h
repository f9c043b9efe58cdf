#pragma once
// The "Transcoding" page of the file properties: the file's chosen
// conversions per device with the converted file's size and path, "Save As"
// for a converted file, "Delete" of a conversion with its file, and for
// videos "Do not burn external subtitles" (stored by the dialog). A
// conversion that a job is still writing only gets the job's cancel request.
// GUI thread.
#include <QString>

#include <functional>
#include <memory>

#include "manager/dialogs/PropertyPage.h"

class CDBForcedFile;
class CDevices;
class CDlgFilePS;
class CReportModel;
class CReportSortProxy;
class CTranscodingRecord;
class QCheckBox;
class QPushButton;
class QTimer;
class QTreeView;

class CDlgFilePPTranscoding : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kPageId = 251;
  static constexpr int kDeleteRetryMs = 50;
  static constexpr int kDeleteRetries = 2001;

  explicit CDlgFilePPTranscoding(CDlgFilePS& sheet);
  ~CDlgFilePPTranscoding() override;

  void OnCreate() override;
  void Load();

  // -1 checked, 0 unchecked; and the value read at load.
  int BurnChoice() const;
  int LoadedBurnChoice() const { return m_loadedBurn; }

  void OnSaveAs();
  void OnDelete();
  // The save-file dialog's answer (a seam for tests): the chosen path, empty for Cancel.
  std::function<QString(const QString& proposed)> ChooseSaveName;

  CReportModel* Model() const { return m_model; }
  QTreeView* Report() const { return m_report; }
  QCheckBox* NoBurn() const { return m_noBurn; }
  QPushButton* SaveAsButton() const { return m_saveAs; }
  QPushButton* DeleteButton() const { return m_delete; }

private:
  void LoadRows();
  void OnSelection();
  CDevices* Devices();
  CTranscodingRecord* RowRecord(int row) const;
  QString ConvertedPath(const CTranscodingRecord& record, CDBForcedFile* request);
  void DeleteFileLater(const QString& path, int attempt);

  CDlgFilePS& m_sheet;
  std::unique_ptr<CDevices> m_ownDevices;
  CReportModel* m_model = nullptr;
  CReportSortProxy* m_proxy = nullptr;
  QTreeView* m_report = nullptr;
  QCheckBox* m_noBurn = nullptr;
  QPushButton* m_saveAs = nullptr;
  QPushButton* m_delete = nullptr;
  int m_loadedBurn = 0;
};
