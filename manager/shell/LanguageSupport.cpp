/*
 * Finds a usable language by walking the candidates in order of preference, expanding each into up
 * to three locale names and probing for a matching translation file until one loads. A loaded
 * translator serves two consumers, the string table and the Qt application, so loading and
 * unloading update both. m_translator is filled only after a successful load, and null means the
 * program's own texts are in use; m_current is set before each attempt. A menu choice takes the
 * same path: it is stored first, then the whole search runs again.
 */
#include "manager/shell/LanguageSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include "kit/LogManager.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/StringTable.h"

namespace {

// A locale name as Qt writes it ("de-AT" and "de_AT" both give "de_AT");
// "" for a name that names no language.
QString Normalised(const QString& name) {
  if (name.isEmpty()) return QString();
  const QLocale locale(name);
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return QString();
  // A bare language stays bare: "de" gives "de", where locale.name() would add a country and give
  // "de_DE".
  return name.contains(u'_') || name.contains(u'-') ? locale.name() : QLocale::languageToCode(locale.language());
}

// The variants of a language in the order they are tried: as it is, without
// its country, with the language's default country.
QStringList Variants(const QString& language) {
  // "de_AT" gives "de_AT", "de", "de_DE"; "de" gives "de", "de_DE". With "en_GB" the second
  // variant is the program language, which needs no file.
  QStringList variants{language};
  const QLocale locale(language);
  const QString primary = QLocale::languageToCode(locale.language());
  if (language.contains(u'_') && !variants.contains(primary)) variants << primary;
  const QString withDefault = QLocale(locale.language()).name();
  if (!variants.contains(withDefault)) variants << withDefault;
  return variants;
}

void Install(const std::shared_ptr<QTranslator>& translator, bool add) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !translator) return;
  if (add)
    QCoreApplication::installTranslator(translator.get());
  else
    QCoreApplication::removeTranslator(translator.get());
}

}  // namespace

CLanguageSupport::CLanguageSupport(QString programPath) : m_programPath(std::move(programPath)) {}

CLanguageSupport::~CLanguageSupport() { UnloadLanguageFile(); }

void CLanguageSupport::LoadBestLanguage() {
  // The last entry loads without a file, so the search ends there at the latest. Empty candidates
  // are skipped.
  const QString candidates[] = {
      CProfile::GetString(vxm::settings::kSection, vxm::settings::kLanguageId),
      GetUserUILanguage(),
      GetUserDefaultLanguage(),
      QString::fromLatin1(kProgramLanguage),
  };
  for (const QString& candidate : candidates) {
    if (TryLanguage(candidate)) return;
  }
}

bool CLanguageSupport::TryLanguage(const QString& language) {
  if (language.isEmpty()) return false;
  if (Normalised(language).isEmpty()) {
    // The name is kept although nothing loads, so CurrentLanguage() reports it until a later
    // candidate replaces it.
    m_current = language;
    LOG_VXMM(LOG_INFO, "Trying to load a translation for an unsupported language %s", language.toUtf8().constData());
    return false;
  }
  for (const QString& variant : Variants(Normalised(language))) {
    m_current = variant;
    if (LoadLanguageFile(variant)) return true;
  }
  return false;
}

bool CLanguageSupport::LoadLanguageFile(const QString& language) {
  if (language == QLatin1String(kProgramLanguage)) {
    LOG_VXMM(LOG_INFO, "Default language selected from the executable");
    UnloadLanguageFile();
    return true;
  }
  if (Normalised(language).isEmpty()) {
    LOG_VXMM(LOG_INFO, "Trying to load a translation for an unsupported language %s", language.toUtf8().constData());
    return false;
  }
  const QString path = LanguageFilePath(language);
  auto translator = std::make_shared<QTranslator>();
  // The new file is loaded before the old translator is touched, so a missing or unreadable file
  // leaves the present language in use.
  if (!QFileInfo(path).isFile() || !translator->load(path)) return false;
  LOG_VXMM(LOG_INFO, "Loaded language file: %s", path.toUtf8().constData());
  // Must come before the assignment: it acts on m_translator and would otherwise take out the new
  // translator.
  UnloadLanguageFile();
  m_translator = std::move(translator);
  // The table is switched before Qt, because installing a translator sends a LanguageChange event
  // and its handlers may fetch texts from the table.
  CStringTable::Instance().SetTranslator(m_translator);
  Install(m_translator, true);
  return true;
}

void CLanguageSupport::UnloadLanguageFile() {
  if (!m_translator) return;
  CStringTable::Instance().SetTranslator(nullptr);
  Install(m_translator, false);
  m_translator.reset();
}

QString CLanguageSupport::LanguageFilePath(const QString& language) const {
  const QFileInfo program(m_programPath);
  // completeBaseName() drops only the last suffix: "VexmiraMedia.exe" and "de_DE" give
  // "VexmiraMedia_de_DE.qm" in the program's folder.
  return program.absolutePath() + u'/' + program.completeBaseName() + u'_' + language + QStringLiteral(".qm");
}

QString CLanguageSupport::GetLanguageFromFile(const QString& path) {
  QTranslator translator;
  if (!translator.load(path) || translator.language().isEmpty()) {
    LOG_VXMM(LOG_SEVERE, "Failed to read the language of translation file %s", path.toUtf8().constData());
    return QString();
  }
  return translator.language();
}

void CLanguageSupport::GetAvailableLanguages() {
  // The program language takes index 0, hence command 28416; the first file that declares a
  // language gets 28417. Skipped files use up no id.
  m_available = {QString::fromLatin1(kProgramLanguage)};
  const QFileInfo program(m_programPath);
  const QStringList files = QDir(program.absolutePath())
                                .entryList({program.completeBaseName() + QStringLiteral("_*.qm")}, QDir::Files,
                                           QDir::Name);
  for (const QString& file : files) {
    const QString language = GetLanguageFromFile(program.absolutePath() + u'/' + file);
    if (!language.isEmpty()) m_available << language;
  }
}

QString CLanguageSupport::GetLanguageName(const QString& language) {
  const QString normalised = Normalised(language);
  if (!normalised.isEmpty()) {
    const QLocale locale(normalised);
    const QString native = locale.nativeLanguageName();
    if (!native.isEmpty()) return native;
    return QLocale::languageToString(locale.language());
  }
  return language + QStringLiteral(" - ???");
}

void CLanguageSupport::SelectLanguage(int commandId) {
  const int index = commandId - kFirstCommand;
  if (index < 0 || index >= m_available.size()) return;
  // Stored first because LoadBestLanguage reads this value as its first candidate. If its file
  // does not load, the search moves on to the user's languages while the stored choice remains.
  CProfile::WriteString(vxm::settings::kSection, vxm::settings::kLanguageId, m_available[index]);
  LoadBestLanguage();
}

QString CLanguageSupport::GetUserUILanguage() {
  const QStringList languages = QLocale::system().uiLanguages();
  // Qt lists interface languages with hyphens; Normalised turns "de-AT" into the "de_AT" used in
  // file names.
  return languages.isEmpty() ? QString() : Normalised(languages.first());
}

QString CLanguageSupport::GetUserDefaultLanguage() {
  const QLocale system = QLocale::system();
  return system.language() == QLocale::C ? QString() : system.name();
}
