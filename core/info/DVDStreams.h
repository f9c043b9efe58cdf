#pragma once
// Audio and sub-picture streams of a DVD-Video title set, decoded from its IFO header.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CDVD {

class CAudioStream {
public:
  uint8_t StreamID = 0;      // MPEG stream id: 0xBD private stream 1, 0xC0.. MPEG audio
  uint8_t SubStream = 0;     // sub-stream number inside private stream 1 (0x80.. AC3), else 0
  uint8_t CodingMode = 0;
  std::string Language;      // English or native name, "Not Specified", "Unknown (0x....)"
  std::string Format;        // "AC3(2Ch)", "LPCM(2Ch)+multichannel", ...
  std::string SampleRate;    // "48kHz", "96kHz"
  std::string ApplicationMode;
  std::string Quantization;
  std::string CodeExtension;
};

class CAudio {
public:
  // For audio stream number 0..7: the index of the last program chain that marks it available.
  std::array<uint8_t, 8> UseMap{};
  std::vector<std::unique_ptr<CAudioStream>> Streams;

  CAudioStream& AddStream();
};

class CSubPictureStream {
public:
  uint8_t StreamID = 0xBD;
  uint8_t SubStream = 0;     // 0x20 + stream number
  std::string Language;
  std::string CodeExtension;
};

class CSubPicture {
public:
  CSubPicture() { UseMap.fill(0xFF); }
  // For sub-picture stream number 0..31: the index of the last program chain using it.
  std::array<uint8_t, 32> UseMap;
  std::vector<std::unique_ptr<CSubPictureStream>> Streams;

  CSubPictureStream& AddStream(uint8_t subStream);
};

}  // namespace CDVD
