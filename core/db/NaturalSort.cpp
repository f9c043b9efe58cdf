#include "core/db/NaturalSort.h"

#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDigit16(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsSeparator16(char16_t c) {
  if (c > 0xFF || IsDigit16(c)) return false;
  return !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
}

bool IsSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x01 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7F);
}

// Reads the digit run at `pos` (advancing past it) and returns its significant
// digits, without leading zeros.
template <class View>
View ReadDigitRun(View text, size_t& pos) {
  while (pos < text.size() && text[pos] == '0') ++pos;
  const size_t begin = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  return text.substr(begin, pos - begin);
}

// Compares two runs of significant digits by value: the longer is larger, equal
// lengths compare digit by digit. Never overflows.
template <class View>
int CompareNumbers(View left, View right) {
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  const int order = left.compare(right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string_view UpToNul(const void* text, int length) {
  const auto* bytes = static_cast<const char*>(text);
  const void* nul = std::memchr(bytes, 0, static_cast<size_t>(length));
  return {bytes, nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : static_cast<size_t>(length)};
}

}  // namespace

int NaturalCompare(std::string_view left, std::string_view right) {
  size_t l = 0;
  size_t r = 0;
  while (l < left.size() && r < right.size()) {
    const auto lc = static_cast<signed char>(left[l]);
    const auto rc = static_cast<signed char>(right[r]);
    if (IsDigit(lc) && IsDigit(rc)) {
      const int order = CompareNumbers(ReadDigitRun(left, l), ReadDigitRun(right, r));
      if (order != 0) return order;
      continue;
    }
    if (IsSeparator(lc) != IsSeparator(rc)) return IsSeparator(lc) ? -1 : 1;
    if (IsDigit(lc)) return -1;
    if (IsDigit(rc)) return 1;
    if (lc != rc) return lc - rc;
    ++l;
    ++r;
  }
  if (l >= left.size()) return r < right.size() ? -1 : 0;
  return 1;
}

int NaturalCompareW(std::u16string_view left, std::u16string_view right) {
  size_t l = 0;
  size_t r = 0;
  while (l < left.size() && r < right.size()) {
    const char16_t lc = left[l];
    const char16_t rc = right[r];
    if (IsDigit16(lc) && IsDigit16(rc)) {
      const int order = CompareNumbers(ReadDigitRun(left, l), ReadDigitRun(right, r));
      if (order != 0) return order;
      continue;
    }
    if (IsSeparator16(lc) != IsSeparator16(rc)) return IsSeparator16(lc) ? -1 : 1;
    if (IsDigit16(lc)) return -1;
    if (IsDigit16(rc)) return 1;
    if (lc != rc) return static_cast<int>(lc) - static_cast<int>(rc);
    ++l;
    ++r;
  }
  if (l >= left.size()) return r < right.size() ? -1 : 0;
  return 1;
}

int NaturalCompare(const char* left, const char* right) {
  return NaturalCompare(std::string_view(left ? left : ""), std::string_view(right ? right : ""));
}

int NaturalSortCollation(void*, int leftLength, const void* left, int rightLength, const void* right) {
  if (!left || !right || leftLength < 0 || rightLength < 0) return 0;
  return NaturalCompare(UpToNul(left, leftLength), UpToNul(right, rightLength));
}

int RegisterNaturalSort(sqlite3* db) {
  return sqlite3_create_collation(db, "DBNaturalSort", SQLITE_UTF8, nullptr, NaturalSortCollation);
}
