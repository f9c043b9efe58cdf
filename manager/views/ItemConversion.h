#pragma once
// Queues the conversions the item list's Transcode command asks for: one file
// with the choices of its conversion dialog, or several files for one device
// as the server would convert them. `scheduler` (may be null) is handed to
// the jobs. Calling thread's connections. Qt-free.
#include <atomic>
#include <cstdint>
#include <vector>

class CDBForcedFile;
class CDBItemFile;
class CDevices;
class CThreadTranscoders;

// `forced` is the dialog's choice for `item` (a music, video or picture file
// with its streams). The choice replaces the file's stored choices for the
// device and the job is queued, unless the device is unknown, no format
// fits, or a job already makes that output. True when queued.
bool QueueFileConversion(CDBItemFile& item, const CDBForcedFile& forced, CDevices& devices,
                         CThreadTranscoders* scheduler);
// Each file ID above 0, read from the library, for forced.DeviceID with
// forced's options; nothing without a known device. `done` (may be null)
// counts the files handled. Runs on a worker for long lists.
void QueueFilesConversion(const std::vector<int64_t>& fileIds, const CDBForcedFile& forced, CDevices& devices,
                          CThreadTranscoders* scheduler, std::atomic<int64_t>* done = nullptr);
