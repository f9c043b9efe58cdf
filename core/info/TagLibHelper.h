#pragma once
// Audio tags and embedded covers through TagLib, written into a library item.
// One helper per database connection (so per thread); TagLib runs on separate
// objects in separate threads at once, and a helper's own state is guarded
// by its mutex. No audio properties are read.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/library/DBItemFile.h"

namespace TagLib {
class File;
class PropertyMap;
class Tag;
namespace ID3v2 {
class Tag;
}
namespace APE {
class Tag;
}
namespace MPEG {
class File;
}
}  // namespace TagLib

class CTagLibHelper {
public:
  // Embedded pictures above this size are skipped.
  static constexpr uint32_t kMaxPictureBytes = 32u * 1024 * 1024;

  CTagLibHelper() = default;
  CTagLibHelper(const CTagLibHelper&) = delete;
  CTagLibHelper& operator=(const CTagLibHelper&) = delete;

  // Reads the tags of `path` (UTF-8) into `item`: the MPEG reader, then the
  // reader of the extension. With `wantPicture` and a picture found, `picture`
  // and `pictureSize` receive it (otherwise untouched). True when reading
  // succeeded (a file without tags, or one that does not open, succeeds);
  // false for a path without extension or when TagLib failed.
  bool GetFileInformation(const std::string& path, CDBItemFile& item, bool serverSide,
                          std::unique_ptr<uint8_t[]>& picture, uint32_t& pictureSize, bool wantPicture);
  // 0 success, -1 failure. Runs ReadFileMPEG, then at most one other reader.
  int ReadFile(const std::string& path, bool wantPicture);

  // The readers: 0, or -1 when TagLib raised an exception.
  int ReadFileMPEG(const std::string& path, bool wantPicture);
  int ReadFileFLAC(const std::string& path, bool wantPicture);
  int ReadFileMPC(const std::string& path, bool wantPicture);
  int ReadFileOGG(const std::string& path);
  int ReadFileTTA(const std::string& path, bool wantPicture);
  int ReadFileWV(const std::string& path, bool wantPicture);
  int ReadFileMP4(const std::string& path, bool wantPicture);
  int ReadFileAPE(const std::string& path, bool wantPicture);
  int ReadFileASF(const std::string& path, bool wantPicture);
  int ReadFileRIFF(const std::string& path, bool wantPicture);
  int ReadFileAIFF(const std::string& path, bool wantPicture);

  // The text of the first frame `frameId` of an ID3v2 tag as TagLib renders it
  // (UTF-8); "" for a null tag or no such frame.
  static std::string GetFrameText(const TagLib::ID3v2::Tag* tag, const char* frameId);
  // The library rating 0..10 of the first POPM frame; 0 without ID3v2 or POPM.
  static int GetRating(TagLib::MPEG::File& file);
  // Splits a multi-value text (at ";" when one follows the first character,
  // else at ","), trims each piece and appends those not yet in `list`.
  static void AppendValues(const std::string& text, CDBItemFile::MetadataList& list);
  // The popularimeter byte (0..255) as a library rating 0..10; 0 outside.
  static int RatingFromPopularimeter(int value);

private:
  // Outcome of the attached-picture step.
  enum class EApic { kNone, kTaken, kStop };

  void ReadCommonFields(const TagLib::Tag& tag);
  // A tag's "DATE" property: more than a year makes it the file's date.
  void ReadTaggedDate(const TagLib::PropertyMap& properties);
  void AppendFrameValues(const TagLib::ID3v2::Tag* tag, const char* frameId, int kind);
  // The first APIC frame's picture; `logName` (the reader's name) or null for none.
  EApic TakeApicPicture(const TagLib::ID3v2::Tag* tag, const char* logName);
  void TakeApeCover(const TagLib::APE::Tag* tag);
  // The Musepack, WavPack and Monkey's Audio readers: combined tag, APE cover.
  void ReadApeFamily(TagLib::File& file, const TagLib::APE::Tag* apeTag, bool wantPicture);
  void SetPicture(const char* bytes, size_t size);
  void ClearPicture();

  bool m_bServerSide = false;
  std::unique_ptr<uint8_t[]> m_pPicture;
  uint32_t m_nPictureSize = 0;
  CDBItemFile* m_pItem = nullptr;

  std::mutex m_mutex;  // guards the item and picture of the call in progress
};
