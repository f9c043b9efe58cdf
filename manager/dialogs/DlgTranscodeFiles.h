#pragma once
// "Transcode Files": several library files for one client device. The user
// may remove files, picks the device and two options. After Accepted the
// caller queues each of Files() for Device() with CDBFuncs::QueueAutoTranscode,
// using ForcedFile() (FileID set per file). GUI thread.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/DBForcedFile.h"

class CDBDevice;
class CDevices;
class CMyXTPEditListBox;
class QCheckBox;
class QComboBox;

class CDlgTranscodeFiles : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 195;
  static constexpr int kHelpContext = 39;

  struct SFile {
    int64_t id = 0;
    std::string title;
  };
  // The titles of `fileIds` (IDs above 0, in order), read with the calling
  // thread's connection: a worker's for many files.
  static std::vector<SFile> Titled(const std::vector<int64_t>& fileIds);

  // Lists `files` by title.
  CDlgTranscodeFiles(const std::vector<SFile>& files, const CDevices& devices, QWidget* parent);
  // `fileIds` is consumed (its IDs above 0 are listed by title, read here).
  CDlgTranscodeFiles(std::vector<int64_t>& fileIds, const CDevices& devices, QWidget* parent);
  ~CDlgTranscodeFiles() override;

  int64_t Device() const { return m_device; }
  const std::vector<int64_t>& Files() const { return m_files; }
  bool TranscodeNative() const { return m_native; }
  bool Retranscode() const { return m_retranscode; }
  // DeviceID and the three working flags (the two from the check boxes).
  CDBForcedFile ForcedFile() const;

  void accept() override;

  QComboBox* DeviceBox() const { return m_deviceBox; }
  CMyXTPEditListBox* FileList() const { return m_list; }
  QCheckBox* NativeCheck() const { return m_nativeCheck; }
  QCheckBox* RetranscodeCheck() const { return m_retranscodeCheck; }

private:
  std::vector<std::unique_ptr<CDBDevice>> m_deviceRows;
  CMyXTPEditListBox* m_list;
  QComboBox* m_deviceBox;
  QCheckBox* m_nativeCheck;
  QCheckBox* m_retranscodeCheck;
  int64_t m_device = -1;
  std::vector<int64_t> m_files;
  bool m_native = false;
  bool m_retranscode = false;
};
