// Texts of the manager's views and dialogs: XML escaping for markup, digit
// grouping, subtitle type names and the technical item descriptions.
#include <algorithm>
#include <cinttypes>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"

namespace {

struct CSubtitleTypeName {
  int32_t type;
  const char* name;
};
constexpr CSubtitleTypeName kSubtitleTypeNames[] = {
    {1, "SRT"}, {2, "SMI"}, {4, "SUB"}, {16, "MTA"}, {32, "IFO"}, {64, "ASS"}, {256, "MDVD"}, {512, "IDX"},
};

struct CXmlEntity {
  char character;
  const char* entity;
};
constexpr CXmlEntity kXmlEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\'', "&apos;"}};

std::string Describe(const char* kind, const CDBItemFile& file) {
  return vxm::Format("%s, DB: %" PRId64 ", Thumb: %" PRId64, kind, file.ID, file.ThumbnailID);
}

}  // namespace

void CDBFuncs::EscapeXML(std::string& text) { text = EscapeXML(std::string_view(text)); }

std::string CDBFuncs::EscapeXML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto* entity = std::find_if(std::begin(kXmlEntities), std::end(kXmlEntities),
                                      [c](const CXmlEntity& e) { return e.character == c; });
    if (entity != std::end(kXmlEntities))
      out += entity->entity;
    else
      out += c;
  }
  return out;
}

std::string CDBFuncs::GetSubtitleTypeName(int32_t type) {
  for (const CSubtitleTypeName& entry : kSubtitleTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return std::string();
}

void CDBFuncs::AddThousandSeparators(std::string& text) {
  const std::string decimal = GetDecimalSeparator();
  const std::string thousand = GetThousandSeparator();
  const size_t split = decimal.empty() ? std::string::npos : text.find(decimal);
  std::string integer = text.substr(0, split);
  const std::string rest = split == std::string::npos ? std::string() : text.substr(split);
  // A sign stays in front of the groups ("-123456" is "-123,456", never "-,123").
  std::string sign;
  if (!integer.empty() && (integer[0] == '-' || integer[0] == '+')) {
    sign = integer.substr(0, 1);
    integer.erase(0, 1);
  }
  std::string grouped;
  const size_t head = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
  for (size_t pos = 0; pos < integer.size();) {
    const size_t length = pos == 0 ? head : 3;
    if (pos > 0) grouped += thousand;
    grouped.append(integer, pos, length);
    pos += length;
  }
  text = sign + grouped + rest;
}

void CDBFuncs::FormatFloat(float value, std::string& text) {
  text = FormatStringEnglish("%0.1f", static_cast<double>(value));
  // The number is written with a point; the user's decimal separator replaces it.
  const size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, GetDecimalSeparator());
  AddThousandSeparators(text);
}

void CDBFuncs::FormatInt64(int64_t value, std::string& text) {
  text = vxm::Format("%" PRId64, value);
  AddThousandSeparators(text);
}

std::string CDBFuncs::GetFloatText(float value) {
  std::string text;
  FormatFloat(value, text);
  return text;
}

std::string CDBFuncs::GetInt64Text(int64_t value) {
  std::string text;
  FormatInt64(value, text);
  return text;
}

std::string CDBFuncs::DescribeImageItem(const CDBItemFile& file) { return Describe("Image", file); }

std::string CDBFuncs::DescribeAudioItem(const CDBItemFile& file) { return Describe("Audio", file); }

std::string CDBFuncs::DescribeVideoItem(const CDBItemFile& file) {
  std::string text = Describe("Video", file) + "\r\n";
  for (const auto& stream : file.VideoStreams) {
    if (!stream) continue;
    text += FormatStringEnglish(
        "S [%s, %d], bitrate: %d, framerate: %0.2f, level: %d, profile: %d, flags: 0x%X, flags2: 0x%X\r\n",
        stream->Codec.c_str(), stream->CodecID, stream->Bitrate, stream->Framerate / 1000.0, stream->Level,
        stream->Profile, static_cast<unsigned>(stream->Flags), static_cast<unsigned>(stream->Flags2));
  }
  return text;
}
