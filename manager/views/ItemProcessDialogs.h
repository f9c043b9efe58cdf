#pragma once
// The dialogs of the item list's file commands that look at or convert files,
// behind one seam so that the commands are tested without a person: the file
// information, the conversion of one file and of several files. GUI thread.
#include <cstdint>
#include <vector>

class CDBForcedFile;
class CDBItemFile;
class CDevices;
class QWidget;

class IItemProcessDialogs {
public:
  virtual ~IItemProcessDialogs() = default;
  virtual void ShowFileInformation(const CDBItemFile& item, QWidget* parent) = 0;
  // The conversion dialog of a music, video or picture file (`item` with its
  // streams): true after OK with the dialog's complete forced choice.
  virtual bool TranscodeFile(const CDBItemFile& item, CDevices& devices, CDBForcedFile& forced, QWidget* parent) = 0;
  // Several files: true after OK with the dialog's final list in `fileIds`
  // and its device and options in `forced`.
  virtual bool TranscodeFiles(std::vector<int64_t>& fileIds, const CDevices& devices, CDBForcedFile& forced,
                              QWidget* parent) = 0;
};

// The manager's dialogs.
class CItemProcessDialogs : public IItemProcessDialogs {
public:
  void ShowFileInformation(const CDBItemFile& item, QWidget* parent) override;
  bool TranscodeFile(const CDBItemFile& item, CDevices& devices, CDBForcedFile& forced, QWidget* parent) override;
  bool TranscodeFiles(std::vector<int64_t>& fileIds, const CDevices& devices, CDBForcedFile& forced,
                      QWidget* parent) override;
};
