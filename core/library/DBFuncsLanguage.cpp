#include "core/db/DBFuncs.h"

namespace {

// {two-letter code, name as stored, three-letter code}, in table order.
struct CLanguage {
  const char* code2;
  const char* name;
  const char* code3;
};

constexpr CLanguage kLanguages[] = {
    {" ", "Not Specified", ""},
    {"aa", "Afar", "aar"},
    {"ab", "Abkhazian", "abk"},
    {"af", "Afrikaans", "afr"},
    {"am", "Amharic", "amh"},
    {"ar", "Arabic", "ara"},
    {"as", "Assamese", "asm"},
    {"ay", "Aymara", "aym"},
    {"az", "Azerbaijani", "aze"},
    {"ba", "Bashkir", "bak"},
    {"be", "Byelorussian", "bel"},
    {"bg", "Bulgarian", "bul"},
    {"bh", "Bihari", "bih"},
    {"bi", "Bislama", "bis"},
    {"bn", "Bengali; Bangla", "ben"},
    {"bo", "Tibetan", "tib"},
    {"br", "Breton", "bre"},
    {"ca", "Català", "cat"},
    {"co", "Corsican", "cos"},
    {"cs", "Czech(Ceske)", "cze"},
    {"cy", "Welsh", "wel"},
    {"da", "Dansk", "dan"},
    {"de", "Deutsch", "ger"},
    {"dz", "Bhutani", "dzo"},
    {"el", "Greek", "gre"},
    {"en", "English", "eng"},
    {"eo", "Esperanto", "epo"},
    {"es", "Español", "spa"},
    {"et", "Estonian", "est"},
    {"eu", "Basque", "baq"},
    {"fa", "Persian", "per"},
    {"fi", "Suomi", "fin"},
    {"fj", "Fiji", "fij"},
    {"fo", "Faroese", "fao"},
    {"fr", "Français", "fre"},
    {"fy", "Frisian", "fry"},
    {"ga", "Irish", "gle"},
    {"gd", "Scots Gaelic", "gla"},
    {"gl", "Galician", "glg"},
    {"gn", "Guarani", "grn"},
    {"gu", "Gujarati", "guj"},
    {"ha", "Hausa", "hau"},
    {"he", "Hebrew", "heb"},
    {"hi", "Hindi", "hin"},
    {"hr", "Hrvatski", "hrv"},
    {"hu", "Magyar", "hun"},
    {"hy", "Armenian", "arm"},
    {"ia", "Interlingua", "ina"},
    {"id", "Indonesian", "ind"},
    {"ie", "Interlingue", "ile"},
    {"ik", "Inupiak", "ipk"},
    {"is", "Islenska", "ice"},
    {"it", "Italiano", "ita"},
    {"iu", "Inuktitut", "iku"},
    {"ja", "Japanese", "jpn"},
    {"ka", "Georgian", "geo"},
    {"kk", "Kazakh", "kaz"},
    {"kl", "Greenlandic", "kal"},
    {"km", "Cambodian", "khm"},
    {"kn", "Kannada", "kan"},
    {"ko", "Korean", "kor"},
    {"ks", "Kashmiri", "kas"},
    {"ku", "Kurdish", "kur"},
    {"ky", "Kirghiz", "kir"},
    {"la", "Latin", "lat"},
    {"ln", "Lingala", "lin"},
    {"lo", "Laothian", "lao"},
    {"lt", "Lithuanian", "lit"},
    {"lv", "Latvian, Lettish", "lav"},
    {"mg", "Malagasy", "mlg"},
    {"mi", "Maori", "mao"},
    {"mk", "Macedonian", "mac"},
    {"ml", "Malayalam", "mal"},
    {"mn", "Mongolian", "mon"},
    {"mr", "Marathi", "mar"},
    {"ms", "Malay", "may"},
    {"mt", "Maltese", "mlt"},
    {"my", "Burmese", "bur"},
    {"na", "Nauru", "nau"},
    {"ne", "Nepali", "nep"},
    {"nl", "Nederlands", "dut"},
    {"no", "Norsk", "nor"},
    {"oc", "Occitan", "oci"},
    {"om", "(Afan) Oromo", "orm"},
    {"or", "Oriya", "ori"},
    {"pa", "Punjabi", "pan"},
    {"pl", "Polish", "pol"},
    {"ps", "Pashto, Pushto", "pus"},
    {"pt", "Portugues", "por"},
    {"qu", "Quechua", "que"},
    {"rm", "Rhaeto-Romance", "roh"},
    {"rn", "Kirundi", "run"},
    {"ro", "Romanian", "rum"},
    {"ru", "Russian", "rus"},
    {"rw", "Kinyarwanda", "kin"},
    {"sa", "Sanskrit", "san"},
    {"sd", "Sindhi", "snd"},
    {"sg", "Sangho", "sag"},
    {"si", "Sinhalese", "sin"},
    {"sk", "Slovak", "slo"},
    {"sl", "Slovenian", "slv"},
    {"sm", "Samoan", "smo"},
    {"sn", "Shona", "sna"},
    {"so", "Somali", "som"},
    {"sq", "Albanian", "alb"},
    {"sr", "Serbian", "srp"},
    {"ss", "Siswati", "ssw"},
    {"st", "Sesotho", "sot"},
    {"su", "Sundanese", "sun"},
    {"sv", "Svenska", "swe"},
    {"sw", "Swahili", "swa"},
    {"ta", "Tamil", "tam"},
    {"te", "Telugu", "tel"},
    {"tg", "Tajik", "tgk"},
    {"th", "Thai", "tha"},
    {"ti", "Tigrinya", "tir"},
    {"tk", "Turkmen", "tuk"},
    {"tl", "Tagalog", "tgl"},
    {"tn", "Setswana", "tsn"},
    {"to", "Tonga", "ton"},
    {"tr", "Turkish", "tur"},
    {"ts", "Tsonga", "tso"},
    {"tt", "Tatar", "tat"},
    {"tw", "Twi", "twi"},
    {"ug", "Uighur", "uig"},
    {"uk", "Ukrainian", "ukr"},
    {"ur", "Urdu", "urd"},
    {"uz", "Uzbek", "uzb"},
    {"vi", "Vietnamese", "vie"},
    {"vo", "Volapuk", "vol"},
    {"wo", "Wolof", "wol"},
    {"xh", "Xhosa", "xho"},
    {"yi", "Yiddish", "yid"},
    {"yo", "Yoruba", "yor"},
    {"za", "Zhuang", "zha"},
    {"zh", "Chinese", "chi"},
    {"zu", "Zulu", "zul"},
};

}  // namespace

bool CDBFuncs::IsLanguageCode3(std::string_view code) {
  for (const CLanguage& language : kLanguages) {
    if (vxm::EqualsNoCase(language.code3, code))
      return true;
  }
  return false;
}

std::string CDBFuncs::GetLanguageCode3(std::string_view code2) {
  for (const CLanguage& language : kLanguages) {
    if (vxm::EqualsNoCase(language.code2, code2))
      return language.code3;
  }
  return "";
}

std::string CDBFuncs::GetLanguageCode3ByName(std::string_view name) {
  for (const CLanguage& language : kLanguages) {
    if (vxm::EqualsNoCase(language.name, name))
      return language.code3;
  }
  return "";
}
