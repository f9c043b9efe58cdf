#include "kit/XmlText.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point starting at `text[i]` (advancing `i`), or kInvalid for a
// byte that does not begin well-formed UTF-8 (then `i` moves by one byte).
char32_t Decode(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra;
  char32_t code, minimum;
  if (lead >= 0xC2 && lead <= 0xDF)
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4)
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  else
    return ++i, kInvalid;
  if (text.size() - i <= static_cast<size_t>(extra))
    return ++i, kInvalid;
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80)
      return ++i, kInvalid;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return ++i, kInvalid;
  i += extra + 1;
  return code;
}

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What the writers do with a byte: copy it as part of a run, write an entity
// for it, or decode the character it starts (controls and non-ASCII bytes).
enum : unsigned char { kKeep = 0, kEntity = 1, kDecode = 2 };
using ByteTable = std::array<unsigned char, 256>;

// `escaped` lists the ASCII bytes written as entities.
constexpr ByteTable MakeTable(std::string_view escaped) {
  ByteTable table{};
  for (int b = 0; b < 256; ++b)
    table[b] = (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b >= 0x7F ? kDecode : kKeep;
  for (char c : escaped)
    table[static_cast<unsigned char>(c)] = kEntity;
  return table;
}

constexpr ByteTable kCleanTable = MakeTable("");
constexpr ByteTable kTextTable = MakeTable("&<>");
constexpr ByteTable kContentTable = MakeTable("&<>\r");
constexpr ByteTable kAttributeTable = MakeTable("&<>\"\t\n\r");

std::string_view Entity(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    default: return "&#13;";
  }
}

// The first index from `i` on whose byte is a control, non-ASCII or one of
// &, <, > and "; `size` when none. Scans 16 bytes at a time. Every byte any
// table escapes or decodes is among them.
size_t SkipPlainText(const char* data, size_t i, size_t size) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), amp = _mm_set1_epi8('&'),
                lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"');
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // The signed compare also catches the bytes from 0x80 on.
    __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_or_si128(_mm_cmpeq_epi8(v, lt),
                                                                             _mm_cmpeq_epi8(v, gt))));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, quote));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte < 0x20 || byte >= 0x7F || byte == '&' || byte == '<' || byte == '>' || byte == '"')
      break;
  }
  return i;
}

#if defined(__SSE2__)
// Bits of a 16-byte block's bytes that are &, < or > (`special`) and that are
// to be looked at one at a time (controls, DEL and non-ASCII: `other`).
struct SBlock {
  __m128i amp;
  __m128i angle;
  unsigned other;
};

inline SBlock Classify(__m128i v) {
  // The signed compare also catches the bytes from 0x80 on.
  const __m128i other = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  return {_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
          static_cast<unsigned>(_mm_movemask_epi8(other))};
}

inline __m128i Load(const char* data) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)); }
#endif

// The escaped size of element text of which every byte is plain, one of &, <
// and >, or part of a well-formed XML character; false for any other text.
bool CleanTextSize(std::string_view text, size_t& escaped) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t extra = 0, i = 0;
#if defined(__SSE2__)
  __m128i sums = _mm_setzero_si128();  // bytes the entities add, in two halves
#endif
  while (i < size) {
#if defined(__SSE2__)
    if (i + 16 <= size) {
      const SBlock block = Classify(Load(data + i));
      if (block.other == 0) {
        const __m128i added =
            _mm_or_si128(_mm_and_si128(block.amp, _mm_set1_epi8(4)), _mm_and_si128(block.angle, _mm_set1_epi8(3)));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(added, _mm_setzero_si128()));
        i += 16;
        continue;
      }
      // The bytes before the first one to look at, then that one below.
      for (const size_t end = i + static_cast<size_t>(__builtin_ctz(block.other)); i < end; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        extra += kTextTable[byte] == kEntity ? Entity(byte).size() - 1 : 0;
      }
    }
#endif
    const auto byte = static_cast<unsigned char>(data[i]);
    if (kTextTable[byte] != kDecode) {
      extra += kTextTable[byte] == kEntity ? Entity(byte).size() - 1 : 0;
      ++i;
      continue;
    }
    const char32_t c = Decode(text, i);
    if (c == kInvalid || !IsXmlChar(c))
      return false;
  }
#if defined(__SSE2__)
  extra += static_cast<size_t>(_mm_cvtsi128_si64(sums)) + static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  escaped = size + extra;
  return true;
}

// Writes the entity of & < or > at `to`, with 8 bytes stored; returns its end.
// The stored bytes come from constants, never from bytes just written.
char* WriteEntity(char* to, unsigned char byte) {
  static constexpr char kPadded[3][8] = {"&amp;", "&lt;", "&gt;"};
  const int n = byte == '&' ? 0 : byte == '<' ? 1 : 2;
  std::memcpy(to, kPadded[n], 8);
  return to + (n == 0 ? 5 : 4);
}

// Element text that CleanTextSize accepts (the DIDL-Lite we write, most
// titles): measured first, then written in place, 16 bytes at a time where
// the processor allows (whole blocks are stored, each next piece over the
// last one's tail, into 16 bytes of room beyond the end). False, with `out`
// unchanged, for any other text.
bool AppendCleanText(std::string& out, std::string_view text) {
  size_t escaped = 0;
  if (!CleanTextSize(text, escaped))
    return false;
  const char* data = text.data();
  const size_t size = text.size();
  const size_t start = out.size();
  out.resize(start + escaped + 16);
  char* to = out.data() + start;
  size_t i = 0;
#if defined(__SSE2__)
  alignas(16) char block[32] = {};
  for (; i + 16 <= size; i += 16) {
    const __m128i v = Load(data + i);
    const SBlock kinds = Classify(v);
    unsigned special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(kinds.amp, kinds.angle)));
    if (special == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
      to += 16;
      continue;
    }
    // Loads come from the text itself while 16 bytes past the block stay
    // inside it, else from a copy of the block followed by zeros.
    const char* from = data + i;
    if (i + 32 > size) {
      _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
      from = block;
    }
    unsigned done = 0;  // bytes of the block written
    for (; special != 0; special &= special - 1) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(special));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), Load(from + done));
      to = WriteEntity(to + (at - done), static_cast<unsigned char>(from[at]));
      done = at + 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), Load(from + done));
    to += 16 - done;
  }
#endif
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (kTextTable[byte] == kEntity)
      to = WriteEntity(to, byte);
    else
      *to++ = data[i];
  }
  out.resize(start + escaped);
  return true;
}

// Appends `text` with the entities `table` asks for; runs of bytes that stay
// are copied in one piece.
void AppendWith(std::string& out, std::string_view text, const ByteTable& table) {
  const char* data = text.data();
  const size_t size = text.size();
  if (&table == &kTextTable)  // markup: about one entity in ten bytes
    out.reserve(out.size() + size + size / 4);
  size_t run = 0, i = 0;
  while (true) {
    i = SkipPlainText(data, i, size);
    while (i < size && table[static_cast<unsigned char>(data[i])] == kKeep)
      ++i;
    if (i == size)
      break;
    const auto byte = static_cast<unsigned char>(data[i]);
    if (table[byte] == kEntity) {
      out.append(data + run, i - run);
      out += Entity(byte);
      run = ++i;
      continue;
    }
    const size_t start = i;
    const char32_t c = Decode(text, i);
    if (c != kInvalid && IsXmlChar(c))
      continue;
    out.append(data + run, start - run);
    if (c == kInvalid)
      AppendUtf8(out, kReplacement);
    run = i;
  }
  out.append(data + run, size - run);
}

bool IsNameChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
    return true;
  return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

}  // namespace

std::string CXmlText::Clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendWith(out, text, kCleanTable);
  return out;
}

void CXmlText::AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  AppendWith(out, text, attribute ? kAttributeTable : kContentTable);
}

void CXmlText::AppendText(std::string& out, std::string_view text) {
  if (!AppendCleanText(out, text))
    AppendWith(out, text, kTextTable);
}

std::string CXmlText::Escape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscaped(out, text, attribute);
  return out;
}

bool CXmlText::IsName(std::string_view name) {
  if (name.empty() || name.size() > 256)
    return false;
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos)
    return colon > 0 && name.find(':', colon + 1) == std::string_view::npos &&
           IsName(name.substr(0, colon)) && IsName(name.substr(colon + 1));
  for (size_t i = 0; i < name.size(); ++i) {
    if (!IsNameChar(name[i], i == 0))
      return false;
  }
  return true;
}

pugi::xml_node CXmlText::AddChild(pugi::xml_node parent, const char* name, std::string_view value) {
  pugi::xml_node child = parent.append_child(name);
  child.text().set(Clean(value).c_str());
  return child;
}
