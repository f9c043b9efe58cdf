#pragma once
// The manager's language: English is built in; every other language is a
// translation file beside the program, named after it with the locale name
// ("VexmiraMedia_de_DE.qm" next to "VexmiraMedia"). Picks the language at
// start-up from the stored choice and the user's and system's languages,
// lists what is available for the language menu, and switches on request.
// GUI thread only.
#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

class CLanguageSupport {
public:
  // First command id of the language menu; entry i has kFirstCommand + i.
  static constexpr int kFirstCommand = 28416;
  static constexpr int kLastCommand = 28671;
  // The language of the program's own texts.
  static constexpr const char* kProgramLanguage = "en";

  // `programPath`: the running program (the translations lie beside it).
  explicit CLanguageSupport(QString programPath);
  ~CLanguageSupport();
  CLanguageSupport(const CLanguageSupport&) = delete;
  CLanguageSupport& operator=(const CLanguageSupport&) = delete;

  // Tries, in order, the stored choice ("languageId"), the user's interface
  // language, the user's default language and the program language, each with
  // its variants (TryLanguage); the first that loads stays. When none does,
  // the texts stay as they were.
  void LoadBestLanguage();
  // Tries `language` as it is, without its country, and with the language's
  // default country; true when one of them is in use afterwards.
  bool TryLanguage(const QString& language);
  // Puts `language` in use: the program's own texts for the program
  // language, else its translation file. False when the file is missing or
  // the name is no language.
  bool LoadLanguageFile(const QString& language);
  // Back to the program's own texts.
  void UnloadLanguageFile();
  // The translation file of `language`.
  QString LanguageFilePath(const QString& language) const;
  // The target language a translation file declares; "" when it has none or
  // cannot be read (logged).
  static QString GetLanguageFromFile(const QString& path);
  // Refills the menu's list: the program language, then every translation
  // file beside the program that declares its language (in name order).
  void GetAvailableLanguages();
  const QStringList& AvailableLanguages() const { return m_available; }
  // The language's own name ("Deutsch"); "%s - ???" when unknown.
  static QString GetLanguageName(const QString& language);
  // Stores the menu entry's language and loads it; ids outside the list do nothing.
  void SelectLanguage(int commandId);
  // The user's interface language ("" when the system cannot tell).
  static QString GetUserUILanguage();
  // The user's default (formatting) language ("" when none).
  static QString GetUserDefaultLanguage();
  // The language in use (the last one tried when none loaded).
  const QString& CurrentLanguage() const { return m_current; }

private:
  QString m_programPath;
  QString m_current;
  QStringList m_available;
  std::shared_ptr<QTranslator> m_translator;
};
