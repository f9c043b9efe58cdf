#include "manager/shell/Msg.h"

#include "kit/LogManager.h"
#include "manager/shell/StringTable.h"

CMsg::CMsg(int id) {
  CStringTable& table = CStringTable::Instance();
  if (table.Lookup(id, m_text)) return;
  m_text = QStringLiteral("???");
  if (table.FirstMiss(id)) LOG_VXMM(LOG_SEVERE, "Unknown resource string ID: %d", id);
}

QString FormatMsg(int id, const QStringList& values) {
  const QString format = CMsg(id);
  QString text;
  qsizetype next = 0;
  qsizetype from = 0;
  for (qsizetype at = format.indexOf(QLatin1String("%s")); at >= 0; at = format.indexOf(QLatin1String("%s"), from)) {
    text += format.mid(from, at - from);
    text += next < values.size() ? values[next++] : QString();
    from = at + 2;
  }
  return text + format.mid(from);
}
