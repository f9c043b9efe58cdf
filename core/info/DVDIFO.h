#pragma once
// Reads one DVD-Video information file (VIDEO_TS.IFO or VTS_nn_0.IFO) and
// decodes its records into a title set. The bytes are untrusted: every count
// and offset is bounded by the record that holds it; what reaches outside is
// skipped with a message. One object per file and thread.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/info/DVDMovie.h"

namespace CDVD {

class CUnit;

class CIFO {
public:
  enum EKind : uint8_t { kUnknown = 0, kVideoManager = 1, kTitleSet = 2 };
  enum ESlot { kMAT, kPTT_SRPT, kPGCI, kMENU_PGCI, kTMAPTI, kMENU_CELL_ADDR, kMENU_VOBU_ADDR_MAP,
               kTITLE_CELL_ADDR, kTITLE_VOBU_ADDR_MAP, kSlot9, kSlotCount };
  static constexpr uint32_t kSectorSize = 2048;

  explicit CIFO(MessageList& messages) : m_messages(messages) {}
  CIFO(const CIFO&) = delete;
  CIFO& operator=(const CIFO&) = delete;

  // Reads and decodes `path` into `movie` (messages name the file part of `path`).
  void Read(const std::string& path, CMovie& movie);
  // The same from memory; `name` stands for the file name in messages.
  void ReadBytes(const uint8_t* data, size_t size, const std::string& name, CMovie& movie);

  // 0 read, 1 no record, 4 the file ends inside the record.
  int ReadRecord(uint32_t sector, int slot);
  void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

  EKind Kind() const { return m_kind; }
  // A record's bytes (at least 2048, zero-filled past what was read) and its length.
  const std::vector<uint8_t>& Record(int slot) const { return m_records[slot]; }
  uint32_t Length(int slot) const { return m_lengths[slot]; }

  void DecodeVideoAttributes();
  void DecodeAudioAttributes();
  void DecodeSubPictureAttributes();
  void DecodeTimeMap();
  void DecodeProgramChains();
  // False (nothing kept) when the program chain at `offset` of the PGCI record reaches outside it.
  bool DecodeProgramChain(CUnit& unit, uint32_t offset);
  void DecodeCellAddresses();
  void DecodeAddressMap();

private:
  void ReadAll(std::istream& input, CMovie& movie);
  void Decode();
  // Bytes of the open input from `offset`; the count read.
  size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length);
  // End of a table from its end address at `at`, bounded by the record ("Length error in %s").
  uint32_t TableEnd(int slot, uint32_t at);

  MessageList& m_messages;
  std::vector<uint8_t> m_records[kSlotCount];
  uint32_t m_lengths[kSlotCount] = {};
  EKind m_kind = kUnknown;
  CMovie* m_movie = nullptr;
  std::string m_name;           // file name for messages
  std::istream* m_input = nullptr;  // while reading
  uint64_t m_size = 0;              // length of the input
};

// Name of an ISO 639 code (first letter in the high byte): "English", "Deutsch", ...;
// "Not Specified" for 0 and two blanks, "Unknown (0xhhhh)" otherwise.
std::string GetLanguageName(uint16_t code);
// Seconds of a 4-byte BCD playback time (hours, minutes, seconds, frames with the rate in bits 7-6).
double BcdTimeToSeconds(const uint8_t* bcd);

}  // namespace CDVD
