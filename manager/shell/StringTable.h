#pragma once
// The manager's texts by number: the English table (strings.tsv, built into
// the program) and, over it, the translation file of the chosen language,
// whose messages are keyed by the number (context "strings"). One table per
// process, like the resources of a program. Any thread.
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <set>

class QTranslator;

class CStringTable {
public:
  // The context of the numbered messages in translation files.
  static constexpr const char* kContext = "strings";

  static CStringTable& Instance();

  // The text of `id` in the language in use; false when neither the
  // translation nor the English table has it.
  bool Lookup(int id, QString& text) const;
  // The translation used from now on (null: English only).
  void SetTranslator(std::shared_ptr<const QTranslator> translator);
  // True the first time `id` is reported missing, false afterwards.
  bool FirstMiss(int id);

  // Reads "id<TAB>text" lines ("#" starts a comment line; \n \r \t \\ are
  // escapes in the text). A line without an id, a tab or with an id already
  // read is skipped and logged.
  static QHash<int, QString> Parse(const QString& tsv);

private:
  CStringTable();

  const QHash<int, QString> m_english;
  mutable std::mutex m_lock;
  std::shared_ptr<const QTranslator> m_translator;
  std::set<int> m_missed;
};
