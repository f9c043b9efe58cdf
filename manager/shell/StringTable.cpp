/*
 * Answers a text number from two layers: the translator when it has a non-empty text, otherwise
 * the English table, parsed once from the built-in resource. The English table is const and read
 * without the lock; the lock guards the translator pointer and the set of missed ids.
 */
#include "manager/shell/StringTable.h"

#include <QFile>
#include <QStringList>
#include <QTranslator>

#include "kit/LogManager.h"

namespace {

QString Unescape(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (c != u'\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const QChar next = text[++i];
    if (next == u'n')
      out += u'\n';
    else if (next == u'r')
      out += u'\r';
    else if (next == u't')
      out += u'\t';
    else
      out += next;
  }
  return out;
}

QHash<int, QString> LoadEnglish() {
  QFile file(QStringLiteral(":/strings.tsv"));
  if (!file.open(QIODevice::ReadOnly)) {
    LOG_VXMM(LOG_SEVERE, "The string table is missing");
    return {};
  }
  return CStringTable::Parse(QString::fromUtf8(file.readAll()));
}

}  // namespace

CStringTable& CStringTable::Instance() {
  // Built on the first call; the language makes this initialisation thread-safe.
  static CStringTable table;
  return table;
}

CStringTable::CStringTable() : m_english(LoadEnglish()) {}

bool CStringTable::Lookup(int id, QString& text) const {
  std::shared_ptr<const QTranslator> translator;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The copy keeps the translator alive if SetTranslator replaces it meanwhile, and the
    // translation itself runs outside the lock.
    translator = m_translator;
  }
  if (translator) {
    const QString translated = translator->translate(kContext, QByteArray::number(id).constData());
    // An empty result means the file has no text for this number, so English takes over.
    if (!translated.isEmpty()) {
      text = translated;
      return true;
    }
  }
  const auto found = m_english.constFind(id);
  if (found == m_english.constEnd()) return false;
  text = *found;
  return true;
}

void CStringTable::SetTranslator(std::shared_ptr<const QTranslator> translator) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_translator = std::move(translator);
}

bool CStringTable::FirstMiss(int id) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_missed.insert(id).second;
}

QHash<int, QString> CStringTable::Parse(const QString& tsv) {
  QHash<int, QString> table;
  const QStringList lines = tsv.split(u'\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QStringView line(lines[n]);
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const qsizetype tab = line.indexOf(u'\t');
    bool ok = false;
    // A tab at 0 (no id) or -1 (no tab) leaves `ok` false, so the line is logged below. With "12",
    // a tab and "Play", the tab is at 2 and the id is 12.
    const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
    // The first line with an id wins; later ones are dropped.
    if (!ok || table.contains(id)) {
      LOG_VXMM(LOG_SEVERE, "Bad string table line %d", static_cast<int>(n + 1));
      continue;
    }
    table.insert(id, Unescape(line.mid(tab + 1)));
  }
  return table;
}
