/*
 * Opens the modal dialogs behind the item list's file commands and copies the choice out after OK.
 * Both transcode methods go through Run, which replaces `forced` only on acceptance. For several
 * files the titles are loaded first behind a progress display, then the dialog's final list and
 * device are handed back.
 */
#include "manager/views/ItemProcessDialogs.h"

#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DlgGetFileInformation.h"
#include "manager/dialogs/DlgTranscodeFileAudioImage.h"
#include "manager/dialogs/DlgTranscodeFileVideo.h"
#include "manager/dialogs/DlgTranscodeFiles.h"
#include "manager/shell/Msg.h"
#include "manager/views/ProgressWork.h"

namespace {

constexpr int kTypeVideo = 11;
constexpr int kListingText = 45912;

// A template because it needs no more than exec() and ForcedFile() from the dialog. After Cancel
// `forced` is unchanged.
template <class Dialog>
bool Run(Dialog& dialog, CDBForcedFile& forced) {
  if (dialog.exec() != QDialog::Accepted) return false;
  forced = dialog.ForcedFile();
  return true;
}

}  // namespace

void CItemProcessDialogs::ShowFileInformation(const CDBItemFile& item, QWidget* parent) {
  CDlgGetFileInformation dialog(item, parent);
  dialog.exec();
}

bool CItemProcessDialogs::TranscodeFile(const CDBItemFile& item, CDevices& devices, CDBForcedFile& forced,
                                        QWidget* parent) {
  // Any type other than video gets the audio and image dialog.
  if (item.Type == kTypeVideo) {
    CDlgTranscodeFileVideo dialog(item, devices, parent);
    return Run(dialog, forced);
  }
  CDlgTranscodeFileAudioImage dialog(item, devices, parent);
  return Run(dialog, forced);
}

bool CItemProcessDialogs::TranscodeFiles(std::vector<int64_t>& fileIds, const CDevices& devices,
                                         CDBForcedFile& forced, QWidget* parent) {
  // A large folder's titles are read on a worker.
  std::vector<CDlgTranscodeFiles::SFile> files;
  // The worker fills `files` by reference and the dialog below uses it at once, so this relies on
  // Run returning after the work is done.
  CProgressWork::Run(parent, CMsg(kListingText), 0,
                     [&](CProgressWork::CControl&) { files = CDlgTranscodeFiles::Titled(fileIds); });
  // Emptied before the dialog opens: after Cancel the caller's list is empty, after OK it holds
  // the dialog's files.
  fileIds.clear();
  CDlgTranscodeFiles dialog(files, devices, parent);
  if (!Run(dialog, forced)) return false;
  fileIds = dialog.Files();
  // Set after Run, which has just overwritten the whole of `forced`.
  forced.DeviceID = dialog.Device();
  return true;
}
