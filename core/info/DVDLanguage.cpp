// Language names of DVD-Video stream attributes and BCD playback times.
#include <cstdint>
#include <string>

#include "common/StringUtils.h"
#include "core/info/DVDIFO.h"

namespace CDVD {

namespace {

// The code is two letters and a terminating zero; only the letters are compared.
struct SLanguage {
  char code[3];
  const char* name;
};

// Searched from the start; the first match wins.
constexpr SLanguage kLanguages[] = {
    {"aa", "Afar"}, {"ab", "Abkhazian"}, {"af", "Afrikaans"}, {"am", "Amharic"}, {"ar", "Arabic"},
    {"as", "Assamese"}, {"ay", "Aymara"}, {"az", "Azerbaijani"}, {"ba", "Bashkir"},
    {"be", "Byelorussian"}, {"bg", "Bulgarian"}, {"bh", "Bihari"}, {"bi", "Bislama"},
    {"bn", "Bengali; Bangla"}, {"bo", "Tibetan"}, {"br", "Breton"}, {"ca", "Català"},
    {"co", "Corsican"}, {"cs", "Czech(Ceske)"}, {"cy", "Welsh"}, {"da", "Dansk"}, {"de", "Deutsch"},
    {"dz", "Bhutani"}, {"el", "Greek"}, {"en", "English"}, {"eo", "Esperanto"}, {"es", "Español"},
    {"et", "Estonian"}, {"eu", "Basque"}, {"fa", "Persian"}, {"fi", "Suomi"}, {"fj", "Fiji"},
    {"fo", "Faroese"}, {"fr", "Français"}, {"fy", "Frisian"}, {"ga", "Irish"}, {"gd", "Scots Gaelic"},
    {"gl", "Galician"}, {"gn", "Guarani"}, {"gu", "Gujarati"}, {"ha", "Hausa"}, {"he", "Hebrew"},
    {"hi", "Hindi"}, {"hr", "Hrvatski"}, {"hu", "Magyar"}, {"hy", "Armenian"}, {"ia", "Interlingua"},
    {"id", "Indonesian"}, {"ie", "Interlingue"}, {"ik", "Inupiak"}, {"in", "Indonesian"},
    {"is", "Islenska"}, {"it", "Italiano"}, {"iu", "Inuktitut"}, {"iw", "Hebrew"}, {"ja", "Japanese"},
    {"ji", "Yiddish"}, {"jw", "Javanese"}, {"ka", "Georgian"}, {"kk", "Kazakh"}, {"kl", "Greenlandic"},
    {"km", "Cambodian"}, {"kn", "Kannada"}, {"ko", "Korean"}, {"ks", "Kashmiri"}, {"ku", "Kurdish"},
    {"ky", "Kirghiz"}, {"la", "Latin"}, {"ln", "Lingala"}, {"lo", "Laothian"}, {"lt", "Lithuanian"},
    {"lv", "Latvian, Lettish"}, {"mg", "Malagasy"}, {"mi", "Maori"}, {"mk", "Macedonian"},
    {"ml", "Malayalam"}, {"mn", "Mongolian"}, {"mo", "Moldavian"}, {"mr", "Marathi"}, {"ms", "Malay"},
    {"mt", "Maltese"}, {"my", "Burmese"}, {"na", "Nauru"}, {"ne", "Nepali"}, {"nl", "Nederlands"},
    {"no", "Norsk"}, {"oc", "Occitan"}, {"om", "(Afan) Oromo"}, {"or", "Oriya"}, {"pa", "Punjabi"},
    {"pl", "Polish"}, {"ps", "Pashto, Pushto"}, {"pt", "Portugues"}, {"qu", "Quechua"},
    {"rm", "Rhaeto-Romance"}, {"rn", "Kirundi"}, {"ro", "Romanian"}, {"ru", "Russian"},
    {"rw", "Kinyarwanda"}, {"sa", "Sanskrit"}, {"sd", "Sindhi"}, {"sg", "Sangho"},
    {"sh", "Serbo-Croatian"}, {"si", "Sinhalese"}, {"sk", "Slovak"}, {"sl", "Slovenian"},
    {"sm", "Samoan"}, {"sn", "Shona"}, {"so", "Somali"}, {"sq", "Albanian"}, {"sr", "Serbian"},
    {"ss", "Siswati"}, {"st", "Sesotho"}, {"su", "Sundanese"}, {"sv", "Svenska"}, {"sw", "Swahili"},
    {"ta", "Tamil"}, {"te", "Telugu"}, {"tg", "Tajik"}, {"th", "Thai"}, {"ti", "Tigrinya"},
    {"tk", "Turkmen"}, {"tl", "Tagalog"}, {"tn", "Setswana"}, {"to", "Tonga"}, {"tr", "Turkish"},
    {"ts", "Tsonga"}, {"tt", "Tatar"}, {"tw", "Twi"}, {"ug", "Uighur"}, {"uk", "Ukrainian"},
    {"ur", "Urdu"}, {"uz", "Uzbek"}, {"vi", "Vietnamese"}, {"vo", "Volapuk"}, {"wo", "Wolof"},
    {"xh", "Xhosa"}, {"yi", "Yiddish"}, {"yo", "Yoruba"}, {"za", "Zhuang"}, {"zh", "Chinese"},
    {"zu", "Zulu"},
};

// Each half byte is a decimal digit, so 0x59 gives 59. Digits above 9 are not refused: 0x1F gives
// 10 + 15 = 25.
int Bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

}  // namespace

// The code holds two ASCII letters, the first in the high byte: 0x656E is "en" and gives
// "English". Zero and two spaces (0x2020) both count as no language. Letter case matters, so
// 0x454E ("EN") is not found and gives "Unknown (0x454e)". The result is never empty.
std::string GetLanguageName(uint16_t code) {
  if (code == 0 || code == 0x2020) return "Not Specified";
  const uint8_t high = code >> 8, low = code & 0xFF;
  // Some languages are listed under two codes, such as "he" and "iw" for Hebrew, so a name cannot
  // be turned back into a unique code. The casts bring both sides to 0..255 even where char is
  // signed.
  for (const SLanguage& language : kLanguages)
    if (static_cast<uint8_t>(language.code[0]) == high && static_cast<uint8_t>(language.code[1]) == low)
      return language.name;
  return vxm::Format("Unknown (0x%02x%02x)", high, low);
}

// Reads four bytes without a length check, so the caller must have made sure they are there:
// hours, minutes, seconds, then frames together with the frame rate.
double BcdTimeToSeconds(const uint8_t* bcd) {
  // The top two bits of the last byte select the rate: 1 means 25 frames a second, and the other
  // values are taken as 30000/1001, about 29.97.
  const double rate = (bcd[3] >> 6) == 1 ? 25.0 : 30000.0 / 1001.0;
  const int seconds = (Bcd(bcd[0]) * 60 + Bcd(bcd[1])) * 60 + Bcd(bcd[2]);
  // The low six bits are the BCD frame count. The bytes 01 02 03 52 give 3723 seconds and, at 25
  // frames a second, 12 frames: 3723.48. With D5 as the last byte it is 15 frames at 29.97, so
  // 3723.5005.
  return seconds + Bcd(bcd[3] & 0x3F) / rate;
}

}  // namespace CDVD
