// Texts by number in English and in a translation, the string table's file
// format, and the choice of language.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "manager/ManagerTestEnv.h"
#include "manager/shell/LanguageSupport.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/StringTable.h"

namespace {

// The tests read texts through CMsg and check that they follow whatever translation is installed
// in the one CStringTable instance. The language tests store a choice in the profile, let
// CLanguageSupport load the matching file from beside the program path, and read the same text
// numbers again. Since that instance outlives each test, the language fixture takes the translator
// out at the end. The string table tests need no translation and use the captured log to count
// complaints.
class CStringTableTest : public CManagerTestEnv {};

class CLanguageTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    // Only a path prefix: no program file is created here, but the translation copied next to it
    // is found through this name.
    m_program = QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VXM_TEST_TRANSLATIONS "VexmiraMedia_de_DE.qm"),
                            QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia_de_DE.qm")));
  }
  void TearDown() override {
    // Without this a German translation would carry over into later tests in the same process,
    // which expect English.
    CStringTable::Instance().SetTranslator(nullptr);
    CManagerTestEnv::TearDown();
  }
  // Writes the preference only; the texts change once LoadBestLanguage reads it, so call this
  // first.
  void Choose(const char* language) {
    CProfile::WriteString(vxm::settings::kSection, vxm::settings::kLanguageId, QString::fromLatin1(language));
  }
  QString m_program;
};

TEST_F(CLanguageTest, TextsFollowTheChosenLanguage) {
  EXPECT_EQ(CMsg(553).Text(), QStringLiteral("Loading data"));
  EXPECT_EQ(CMsg(642).Text().left(21), QStringLiteral("There was either an e"));
  // The line breaks must arrive as real CR LF characters, not as backslash escapes.
  EXPECT_TRUE(CMsg(642).Text().contains(QStringLiteral("!\r\n\r\nPlease")));

  CLanguageSupport language(m_program);
  Choose("de_DE");
  language.LoadBestLanguage();
  EXPECT_EQ(language.CurrentLanguage(), QStringLiteral("de_DE"));
  EXPECT_EQ(CMsg(553).Text(), QStringLiteral("Daten werden geladen"));
  EXPECT_EQ(CMsg(653).Text(), QStringLiteral("Sekunden"));
  EXPECT_EQ(CMsg(667).Text(), QStringLiteral("bytes"));  // not translated: English
  EXPECT_EQ(LogCount("Loaded language file: " + Root() + "VexmiraMedia_de_DE.qm"), 1);

  // The program's language frees the translation again.
  language.GetAvailableLanguages();
  ASSERT_EQ(language.AvailableLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("de_DE")}));
  // A command is kFirstCommand plus the index in AvailableLanguages: with two entries, +0 is en,
  // +1 is de_DE and +2 must leave German in place.
  language.SelectLanguage(CLanguageSupport::kFirstCommand + 2);  // beyond the list: nothing
  EXPECT_EQ(CMsg(553).Text(), QStringLiteral("Daten werden geladen"));
  language.SelectLanguage(CLanguageSupport::kFirstCommand);
  EXPECT_EQ(CMsg(553).Text(), QStringLiteral("Loading data"));
  // Selecting from the menu also stores the choice, replacing the de_DE written above.
  EXPECT_EQ(CProfile::GetString(vxm::settings::kSection, vxm::settings::kLanguageId), QStringLiteral("en"));
  EXPECT_EQ(LogCount("Default language selected from the executable"), 1);
  language.SelectLanguage(CLanguageSupport::kFirstCommand + 1);
  EXPECT_EQ(CMsg(553).Text(), QStringLiteral("Daten werden geladen"));
}

struct SVariantCase {
  const char* chosen;
  const char* inUse;
  const char* text;
};

TEST_F(CLanguageTest, VariantsOfTheChosenLanguage) {
  const SVariantCase cases[] = {
      {"de_AT", "de_DE", "Daten werden geladen"},  // as is, alone, default country
      {"de", "de_DE", "Daten werden geladen"},
      {"de-DE", "de_DE", "Daten werden geladen"},
      {"fr_FR", "en", "Loading data"},             // no French file: the program's language
      {"xx_YY", "en", "Loading data"},             // no such language
      {"", "en", "Loading data"},
  };
  // The German cases run first, so the later English ones also show that no translation is left
  // from the round before.
  for (const SVariantCase& c : cases) {
    CLanguageSupport language(m_program);
    Choose(c.chosen);
    language.LoadBestLanguage();
    // For English only the text is checked, not what CurrentLanguage reports.
    if (QString::fromLatin1(c.inUse) != QStringLiteral("en")) {
      EXPECT_EQ(language.CurrentLanguage(), QString::fromLatin1(c.inUse)) << c.chosen;
    }
    EXPECT_EQ(CMsg(553).Text(), QString::fromUtf8(c.text)) << c.chosen;
  }
}

TEST_F(CLanguageTest, FilesWithoutALanguageStayOffTheMenu) {
  const QString broken = QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia_zz.qm");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a translation");
  // Closing flushes the buffered bytes, so the scan below sees the bad content rather than an
  // empty file.
  file.close();
  CLanguageSupport language(m_program);
  language.GetAvailableLanguages();
  EXPECT_EQ(language.AvailableLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("de_DE")}));
  EXPECT_EQ(LogCount("Failed to read the language of translation file"), 1);
  EXPECT_EQ(CLanguageSupport::GetLanguageName(QStringLiteral("de_DE")), QStringLiteral("Deutsch"));
  EXPECT_TRUE(CLanguageSupport::GetLanguageName(QStringLiteral("en")).endsWith(QStringLiteral("English")));
  EXPECT_EQ(CLanguageSupport::GetLanguageName(QStringLiteral("qq")), QStringLiteral("qq - ???"));
}

TEST_F(CStringTableTest, UnknownNumbersGiveQuestionMarksLoggedOnce) {
  EXPECT_EQ(CMsg(424242).Text(), QStringLiteral("???"));
  EXPECT_EQ(CMsg(424242).Text(), QStringLiteral("???"));
  // Two lookups above, one record: the repeat stays silent.
  EXPECT_EQ(LogCount("Unknown resource string ID: 424242"), 1);
  EXPECT_TRUE(Log().Contains("Unknown resource string ID: 424242", LOG_SEVERE));
  EXPECT_EQ(CMsg(-1).Text(), QStringLiteral("???"));
}

TEST_F(CStringTableTest, StringTableLines) {
  const QHash<int, QString> table = CStringTable::Parse(
      QStringLiteral("# comment\n"
                     "1\tone\n"
                     "2\ttwo\\r\\nlines\\ttab\\\\slash\r\n"
                     "\n"
                     "x\tnot a number\n"
                     "3 no tab\n"
                     "1\tduplicate\n"
                     "4\t\n"
                     "5\ttrailing backslash\\"));
  // Keys 1, 2, 4 and 5 remain; the comment and the blank line are skipped silently.
  EXPECT_EQ(table.size(), 4);
  // The first entry wins over a later duplicate.
  EXPECT_EQ(table.value(1), QStringLiteral("one"));
  EXPECT_EQ(table.value(2), QStringLiteral("two\r\nlines\ttab\\slash"));
  EXPECT_EQ(table.value(4), QString());
  // value() also gives an empty string for a missing key, so only this proves that an empty text
  // is kept.
  EXPECT_TRUE(table.contains(4));
  EXPECT_EQ(table.value(5), QStringLiteral("trailing backslash\\"));
  // The three are the non-numeric key, the line without a tab and the duplicate; a trailing lone
  // backslash is kept and not counted.
  EXPECT_EQ(LogCount("Bad string table line"), 3);
}

}  // namespace
