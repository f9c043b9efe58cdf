#pragma once
// Where a file's chosen conversion for one device is (or would be) written:
// the transcoder's output path for the forced row's file, device and format.
// Empty when the device or the file is not in the library; `chosen`, when
// given, takes the row as the format choice left it. Any thread (the calling
// thread's connections). Qt-free.
#include <string>

class CDB;
class CDBForcedFile;
class CDevices;

class CForcedOutput {
public:
  static std::string Path(CDB& db, CDevices& devices, const CDBForcedFile& forced, CDBForcedFile* chosen = nullptr);
};
