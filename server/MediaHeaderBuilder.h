#pragma once
// The status and headers of one media answer: content type, dates, DLNA time
// seeking and byte ranges over sizes that may be unknown or still growing,
// the announced length by the device's size-trick mode, transfer mode,
// content features, seek ranges and the Samsung caption and media-info
// headers. Made per answer on the request's thread.
#include <cstdint>
#include <memory>
#include <string>

#include "server/MediaByteRange.h"
#include "server/MediaTimeSeek.h"

class CDBDevice;
class CDBForcedFile;
class CDBItemFile;
class CDBMediaServerDelegate;
class CDBObjectID;
class CDBTranscoding;
class CDevice;
class CDevices;
class CDevicesFormat;
class CHttpRequest;
class CHttpResponse;

struct SMediaAnswer {
  const CHttpRequest& request;
  CHttpResponse& response;
  std::string path;  // served file; empty for side files
  CDBItemFile& item;
  const CDBDevice& device;
  int kind = 0;
  int second = 0;  // the item's Subtype; the subtitle kind for kinds 14 and 15
  int64_t jobId = 0;
  std::string mime;
  CDBForcedFile& forced;
  bool head = false;
  const CDBObjectID& objectId;
  const CDevicesFormat* format = nullptr;
};

class CMediaHeaderBuilder {
public:
  static constexpr int64_t kDefaultMaximum = 17179869184LL;  // 16 GiB

  CMediaHeaderBuilder(const CDBMediaServerDelegate& delegate, const CDevices& devices, SMediaAnswer& answer);
  ~CMediaHeaderBuilder();

  // Writes status and headers; `startByte` gets where the body begins.
  // 0; a range that cannot be read is ignored.
  int Build(int64_t& startByte);

  // The size a kind's answer starts from (see the .cpp); `found` when a
  // converted output could be measured, `pcm` when it was computed from
  // uncompressed audio parameters.
  static int64_t GetFileSize(CDBItemFile& item, std::string path, int kind, int second,
                             const CDevicesFormat* format, bool& found, int64_t jobId, bool& pcm);
  // The external type of a subtitle kind (9 srt ...); 0 for none.
  static int SubtitleExternalType(int subtitleKind);

private:
  void Dates();
  void SizeAndMode();
  void DynamicMaximum();
  // True where a time seek is offered: the library file itself, cut where it still decodes.
  bool TimeSeekOffered() const;
  // The bytes of the asked times, headers that name them; false when the answer stops (416).
  bool AnswerTimeSeek();
  // False when the answer stops here (a refused range).
  bool ByteRange(const std::string& value);
  void Satisfied(const CMediaByteRange& range);
  bool Complete() const;
  std::string GrowingRangeText(const CMediaByteRange& range) const;
  void Length();
  void FixedHeaders();
  void ContentFeatures();
  void SeekRanges();
  void TimeSeekAnswer(float startTime, int64_t endByte, int64_t icl, float fl);
  void TransferMode();
  void SamsungHeaders();

  bool Converted() const;
  int DefinitionType() const;

  const CDBMediaServerDelegate& m_delegate;
  const CDevices& m_devices;
  SMediaAnswer& m_a;
  const CDevice* m_def;

  std::string m_date, m_lastModified, m_expires;
  int64_t m_size = 0, m_sizeBefore = 0, m_maximum = kDefaultMaximum;
  float m_duration = 0;
  bool m_found = false, m_pcm = false;
  int m_mode = 0;
  bool m_keepAlive = true;
  std::unique_ptr<CDBTranscoding> m_job;
  bool m_jobReleased = false;
  CMediaTimeSeek m_seek;
  int64_t m_rangeStart = 0, m_rangeEnd = 0;
  bool m_rangeHandled = false, m_hasEnd = false;
  bool m_timeAnswered = false;
  int64_t m_length = 0;
  std::string m_rangeText;
  int64_t m_startByte = 0;
};
