/*
 * Fills a menu with the languages that the language support object finds, giving each the command
 * id that matches its place in the list. Without that object no items are added.
 */
#include "manager/shell/ControlLanguageList.h"

#include <QAction>

#include "manager/shell/CommandIds.h"
#include "manager/shell/LanguageSupport.h"

CControlLanguageList::CControlLanguageList(CCommandRegistry& registry, QMenu* menu, QAction* placeholder,
                                           CLanguageSupport* language)
    : CListControl(registry, menu, placeholder, vxm::cmd::kFirstLanguage, vxm::cmd::kLastLanguage),
      m_language(language) {}

void CControlLanguageList::AddItems() {
  if (!m_language) return;
  m_language->GetAvailableLanguages();
  const QStringList& languages = m_language->AvailableLanguages();
  // Both ends of the id range are usable, hence the + 1; languages beyond the last id get no item.
  const int count = std::min<int>(languages.size(), vxm::cmd::kLastLanguage - vxm::cmd::kFirstLanguage + 1);
  for (int i = 0; i < count; ++i) {
    const QString name = CLanguageSupport::GetLanguageName(languages[i]);
    QAction* item = AddCommand(vxm::cmd::kFirstLanguage + i, name);
    if (item && languages[i] == m_language->CurrentLanguage()) item->setStatusTip(name);
  }
}
