#pragma once
// "Prepare Files for Device": the library files of the chosen kinds that the
// chosen client device cannot play as they are (optionally only those whose
// converted copy is missing); Start queues conversions for the ticked ones.
// Resizable; placement under "DlgIncompatibleFiles". The list is refilled on
// a worker behind a busy dialog; Start queues on one too. The device
// definitions are the caller's. GUI thread only.
#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <vector>

#include "manager/shell/MyXTResizeDialog.h"

class CDBDevice;
class CDBItemFile;
class CDevices;
class CThumbnailCache;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeView;

// One row per listed file (owned), with its tick.
class CIncompatibleFilesModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum EColumn { kCheck, kThumbnail, kTitle, kType, kDuration, kSize, kPath, kColumnCount };
  using FileList = std::vector<std::unique_ptr<CDBItemFile>>;

  explicit CIncompatibleFilesModel(QObject* parent = nullptr);
  ~CIncompatibleFilesModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The pictures of the thumbnail column (borrowed; null: none).
  void SetPictures(CThumbnailCache* pictures) { m_pictures = pictures; }
  // The pictures that arrived are shown.
  void PicturesArrived();
  void Reset(FileList files);
  void SetAllChecked(bool checked);
  int CheckedCount() const;
  bool IsChecked(int row) const { return m_checked[row]; }
  const CDBItemFile& File(int row) const { return *m_files[row]; }

private:
  FileList m_files;
  std::vector<bool> m_checked;
  CThumbnailCache* m_pictures = nullptr;
};

class CDlgIncompatibleFiles : public CMyXTResizeDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 798;
  static constexpr int kHelpContext = 65;

  CDlgIncompatibleFiles(CDevices& devices, QWidget* parent);
  ~CDlgIncompatibleFiles() override;

  // Lists the files for the current choices.
  void Refill();
  // Start: queues the ticked files for the device and closes; nothing with no device chosen.
  void accept() override;

  CIncompatibleFilesModel& Model() { return m_model; }
  QComboBox* DeviceBox() const { return m_device; }
  QCheckBox* VideoCheck() const { return m_video; }
  QCheckBox* PhotoCheck() const { return m_photo; }
  QCheckBox* MusicCheck() const { return m_music; }
  QCheckBox* UntranscodedCheck() const { return m_untranscoded; }
  QCheckBox* ThumbnailsCheck() const { return m_thumbnails; }
  QPushButton* StartButton() const { return m_start; }
  QPushButton* InformationButton() const { return m_information; }
  QTreeView* View() const { return m_view; }
  bool SelectDevice(int64_t deviceId);

private:
  void UpdateButtons();
  void OnFileInformation();

  CDevices& m_devices;
  std::vector<std::unique_ptr<CDBDevice>> m_deviceRows;
  CThumbnailCache* m_pictures;
  CIncompatibleFilesModel m_model;
  QComboBox* m_device;
  QCheckBox* m_video;
  QCheckBox* m_photo;
  QCheckBox* m_music;
  QCheckBox* m_untranscoded;
  QCheckBox* m_thumbnails;
  QTreeView* m_view;
  QPushButton* m_checkAll;
  QPushButton* m_uncheckAll;
  QPushButton* m_information;
  QPushButton* m_start;
};
