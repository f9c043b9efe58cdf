/*
 * Resolves the number once, at construction; a later change of language leaves existing objects as
 * they are.
 */
#include "manager/shell/Msg.h"

#include "kit/LogManager.h"
#include "manager/shell/StringTable.h"

CMsg::CMsg(int id) {
  CStringTable& table = CStringTable::Instance();
  if (table.Lookup(id, m_text)) return;
  m_text = QStringLiteral("???");
  if (table.FirstMiss(id)) LOG_VXMM(LOG_SEVERE, "Unknown resource string ID: %d", id);
}
