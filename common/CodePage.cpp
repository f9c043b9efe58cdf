#include "common/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace vxm {

std::string CodePageName(int code_page) {
  switch (code_page) {
    case 0: return "WINDOWS-1252";
    case 850: return "CP850";
    case 852: return "CP852";
    case 874:
    case 932:
    case 936:
    case 949:
    case 950: return "CP" + std::to_string(code_page);
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 65000: return "UTF-7";
    case 65001: return "UTF-8";
    default: break;
  }
  if (code_page >= 1250 && code_page <= 1258)
    return "WINDOWS-" + std::to_string(code_page);
  return "ISO-8859-1";
}

namespace {

class CIconv {
public:
  explicit CIconv(const std::string& from) : m_cd(iconv_open("UTF-8", from.c_str())) {}
  ~CIconv() {
    if (Ok())
      iconv_close(m_cd);
  }
  CIconv(const CIconv&) = delete;
  CIconv& operator=(const CIconv&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return m_cd; }

private:
  iconv_t m_cd;
};

}  // namespace

bool ConvertToUtf8(std::string_view text, const std::string& charset, std::string& out) {
  CIconv cd(charset);
  if (!cd.Ok())
    return false;
  std::string result;
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buf[4096];
  // Converts in rounds of one buffer; a null input flushes the shift state at the end.
  auto step = [&](bool flush) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t rc = flush ? iconv(cd.Get(), nullptr, nullptr, &dst, &dst_left)
                      : iconv(cd.Get(), &in, &in_left, &dst, &dst_left);
    result.append(buf, static_cast<size_t>(dst - buf));
    return rc != static_cast<size_t>(-1) ? 0 : errno;
  };
  while (in_left > 0) {
    int error = step(false);
    if (error != 0 && error != E2BIG)
      return false;
  }
  int error;
  while ((error = step(true)) == E2BIG) {
  }
  if (error != 0)
    return false;
  out = std::move(result);
  return true;
}

}  // namespace vxm
