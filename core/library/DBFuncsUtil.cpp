#include "core/db/DBFuncs.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "common/CodePage.h"
#include "common/PathUtils.h"
#include "common/Version.h"
#include "kit/Downloader.h"
#include "kit/LogManager.h"

namespace {

struct CRatingText {
  const char* text;
  int level;
};
constexpr CRatingText kRatingTexts[] = {
    {"G", 1},  {"1", 1},     {"PG", 2}, {"TV-PG", 2}, {"3", 2},  {"PG-13", 3}, {"4", 3},
    {"R", 4},  {"6", 4},     {"NC-17", 5}, {"AO", 5}, {"5", 5},
};

// The user's separators, kept by SetDefaultLocale.
std::mutex g_separatorLock;
std::string g_decimalSeparator = ".";
std::string g_thousandSeparator = ",";

// At most three characters of a UTF-8 text.
std::string FirstCharacters(const char* text, int count) {
  std::string out;
  for (const char* p = text; p && *p; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xc0) != 0x80 && count-- == 0)
      break;
    out += *p;
  }
  return out;
}

// The extension of the last path part, with its dot; "" when none.
std::string_view DotExtension(std::string_view path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return {};
  return path.substr(dot);
}

std::string FormatV(const char* format, va_list args) {
  if (!format)
    return "";
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size <= 0)
    return "";
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(size));
  return out;
}

class CCLocale {
public:
  CCLocale() : m_locale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (m_locale)
      m_previous = uselocale(m_locale);
  }
  ~CCLocale() {
    if (m_locale) {
      uselocale(m_previous);
      freelocale(m_locale);
    }
  }
  CCLocale(const CCLocale&) = delete;
  CCLocale& operator=(const CCLocale&) = delete;

private:
  locale_t m_locale;
  locale_t m_previous = static_cast<locale_t>(0);
};

}  // namespace

int CDBFuncs::GetBitsPerSample(int sample_format) {
  switch (sample_format) {
    case 0:
    case 5: return 8;
    case 1:
    case 6: return 16;
    case 2:
    case 7: return 32;
    default: return -1;
  }
}

std::string CDBFuncs::SetDefaultLocale() {
  const char* name = setlocale(LC_ALL, "");
  std::string accepted = name ? name : "";
  if (name) {
    const lconv* conv = localeconv();
    std::lock_guard<std::mutex> lock(g_separatorLock);
    g_decimalSeparator = FirstCharacters(conv->decimal_point, 3);
    g_thousandSeparator = FirstCharacters(conv->thousands_sep, 3);
  }
  // Numbers in SQL, XML, logs and command lines always use a decimal point.
  setlocale(LC_NUMERIC, "C");
  return accepted;
}

std::string CDBFuncs::GetDecimalSeparator() {
  std::lock_guard<std::mutex> lock(g_separatorLock);
  return g_decimalSeparator;
}

std::string CDBFuncs::GetThousandSeparator() {
  std::lock_guard<std::mutex> lock(g_separatorLock);
  return g_thousandSeparator;
}

void CDBFuncs::SetSeparators(const std::string& decimalSeparator, const std::string& thousandSeparator) {
  std::lock_guard<std::mutex> lock(g_separatorLock);
  g_decimalSeparator = decimalSeparator;
  g_thousandSeparator = thousandSeparator;
}

bool CDBFuncs::IsRunAsAdmin() { return geteuid() == 0; }

bool CDBFuncs::IsFileIDType(int kind) {
  return kind == 2 || (kind >= 10 && kind <= 15) || (kind >= 40 && kind <= 42);
}

int64_t CDBFuncs::GetFileSize(const std::string& path, bool& found) {
  found = false;
  struct stat known {};
  if (stat(path.c_str(), &known) != 0)
    return 0;
  if (S_ISREG(known.st_mode)) {  // the common case, without opening the file
    found = true;
    return known.st_size;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block
  if (fd < 0)
    return 0;
  struct stat info {};
  int64_t size = 0;
  if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
    off_t end = lseek(fd, 0, SEEK_END);
    if (end >= 0) {
      found = true;
      size = end;
    }
  }
  close(fd);
  return size;
}

int CDBFuncs::GetParentalFromText(std::string_view text) {
  for (const CRatingText& rating : kRatingTexts) {
    if (vxm::EqualsNoCase(rating.text, text))
      return rating.level;
  }
  return 0;
}

std::string CDBFuncs::GetMonthName(int month) {
  if (month < 1 || month > 12)
    return "";
  std::tm tm{};
  tm.tm_mon = month - 1;
  tm.tm_mday = 1;
  tm.tm_year = 100;
  char buf[81];
  size_t size = std::strftime(buf, sizeof buf, "%B", &tm);
  return std::string(buf, size);
}

void CDBFuncs::ScaleToFit(int width, int height, int max_width, int max_height, int& out_width,
                          int& out_height) {
  out_width = width;
  out_height = height;
  auto scale = [&](float ratio) {
    out_width = static_cast<int>(static_cast<float>(out_width) * ratio);
    out_height = static_cast<int>(static_cast<float>(out_height) * ratio);
    out_width += out_width % 2;
    out_height += out_height % 2;
  };
  if (max_width > 0 && out_width > max_width)
    scale(static_cast<float>(max_width) / static_cast<float>(out_width));
  if (max_height > 0 && out_height > max_height)
    scale(static_cast<float>(max_height) / static_cast<float>(out_height));
}

int CDBFuncs::GetPlaylistFileType(std::string_view path) {
  std::string_view ext = DotExtension(path);
  if (vxm::EqualsNoCase(ext, ".m3u"))
    return 15;
  if (vxm::EqualsNoCase(ext, ".pls"))
    return 14;
  if (vxm::EqualsNoCase(ext, ".wpl"))
    return 16;
  return 0;
}

int CDBFuncs::GetSpecialFileType(std::string_view path) {
  return vxm::EqualsNoCase(DotExtension(path), ".ifo") ? 12 : 0;
}

std::string CDBFuncs::GetFileVersion() { return VXM_FILE_VERSION; }

int CDBFuncs::GetSpecialContainerIndex(std::string_view id) {
  if (vxm::EqualsNoCase(id, "F"))
    return 18;
  if (vxm::EqualsNoCase(id, "B"))
    return 19;
  // "0" to "17", written without leading zeros.
  if (id.empty() || id.size() > 2 || (id.size() == 2 && id[0] == '0'))
    return -1;
  int value = 0;
  for (char c : id) {
    if (c < '0' || c > '9')
      return -1;
    value = value * 10 + (c - '0');
  }
  return value <= 17 ? value : -1;
}

void CDBFuncs::SplitDate(int& year, int& month, int& day, int& hour, int& minute, int& second,
                         const vxm::COleDateTime& date) {
  double ole = 0;
  if (!date.valid || !vxm::DateTimeToOle(date, ole)) {
    year = month = day = hour = minute = second = -1;
    return;
  }
  year = date.year;
  month = date.month;
  day = date.day;
  hour = date.hour;
  minute = date.minute;
  second = date.second;
}

std::string CDBFuncs::UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

std::string CDBFuncs::FormatStringEnglish(const char* format, ...) {
  CCLocale c_locale;
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

std::string CDBFuncs::FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

std::string CDBFuncs::GetCodePageName(int code_page) { return vxm::CodePageName(code_page); }

bool CDBFuncs::IsInList(std::string value, std::string list) {
  if (list.empty())
    return false;
  value = vxm::ToLowerAscii(value) + ";";
  return vxm::ToLowerAscii(list).find(value) != std::string::npos;
}

std::array<std::unique_ptr<CDBDefaultFolder>, 31>& CDBFuncs::DefaultFolderTable() {
  static std::array<std::unique_ptr<CDBDefaultFolder>, 31> table;
  return table;
}

namespace {

const CDBDefaultFolder* DefaultFolderEntry(int index) {
  const auto& table = CDBFuncs::DefaultFolderTable();
  if (index < 0 || index >= static_cast<int>(table.size()))
    return nullptr;
  return table[index].get();
}

}  // namespace

// Each lookup logs for itself, so that the record names it.
int CDBFuncs::GetDefaultFolder(int index) {
  const CDBDefaultFolder* entry = DefaultFolderEntry(index);
  if (!entry)
    LOG_VXMM(LOG_SEVERE, "Out of bounds: %d", index);
  return entry ? entry->Kind : 0;
}

std::string CDBFuncs::GetDefaultTitle(int index) {
  const CDBDefaultFolder* entry = DefaultFolderEntry(index);
  if (!entry)
    LOG_VXMM(LOG_SEVERE, "Out of bounds: %d", index);
  return entry ? entry->Title : "";
}

std::string CDBFuncs::GetDefaultDescription(int index) {
  const CDBDefaultFolder* entry = DefaultFolderEntry(index);
  if (!entry)
    LOG_VXMM(LOG_SEVERE, "Out of bounds: %d", index);
  return entry ? entry->Description : "";
}

bool CDBFuncs::GetDefaultFolderMetadata(int index) {
  const CDBDefaultFolder* entry = DefaultFolderEntry(index);
  if (!entry)
    LOG_VXMM(LOG_SEVERE, "Out of bounds: %d", index);
  return entry && entry->Metadata;
}

int CDBFuncs::GetVersionInfo() {
  utsname name{};
  int major = 0, minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) {
    LOG_VXMM(LOG_SEVERE, "GetVersionEx failed with error: %ld", static_cast<long>(errno));
    return 0;
  }
  return major * 10 + minor;
}

void CDBFuncs::DoDownload(const CDownloader* task, int& byte_count) {
  for (;;) {
    if (!task) {
      LOG_VXMM(LOG_SEVERE, "Downloading aborted!");
      return;
    }
    switch (task->GetState()) {
      case CDownloader::STATE_IDLE:
        LOG_VXMM(LOG_WARNING, "Failed to download data, still waiting...");
        return;
      case CDownloader::STATE_FAILED:
        LOG_VXMM(LOG_WARNING, "Failed to download data");
        return;
      case CDownloader::STATE_FINISHED:
        LOG_VXMM(LOG_INFO, "Successfully downloaded data");
        byte_count = static_cast<int>(std::min<size_t>(task->GetBody().size(), INT32_MAX));
        return;
      default:
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        break;
    }
  }
}
