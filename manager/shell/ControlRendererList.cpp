/*
 * Fills a menu with the media renderers its source reports and turns a click into a registry
 * command. The ids depend on list positions, which may shift while the menu is open, so an entry
 * remembers its UDN and Play looks the position up afresh.
 */
#include "manager/shell/ControlRendererList.h"

#include <QAction>
#include <QMenu>

#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/Msg.h"
#include "manager/shell/RendererSource.h"

CControlRendererList::CControlRendererList(CCommandRegistry& registry, QMenu* menu, QAction* placeholder,
                                           IRendererSource* source)
    : CListControl(registry, menu, placeholder, vxm::cmd::kNoRenderer, vxm::cmd::kLastRenderer), m_source(source) {}

void CControlRendererList::AddItems() {
  const std::vector<CRendererEntry> renderers = m_source ? m_source->GetMediaRenderers() : std::vector<CRendererEntry>();
  if (renderers.empty()) {
    auto* none = new QAction(CMsg(607), Menu());
    // The placeholder gets the id just as real entries do, but no click handler.
    none->setProperty(CCommandRegistry::kIdProperty, vxm::cmd::kNoRenderer);
    none->setEnabled(false);
    AddAction(none);
    return;
  }
  const size_t count = std::min(renderers.size(), static_cast<size_t>(vxm::cmd::kRendererSlots));
  for (size_t i = 0; i < count; ++i) {
    const CRendererEntry& renderer = renderers[i];
    QString caption = QString::fromStdString(renderer.friendlyName);
    if (!renderer.urlBaseHost.empty()) caption += QStringLiteral(" (%1)").arg(QString::fromStdString(renderer.urlBaseHost));
    auto* item = new QAction(MenuCaption(caption), Menu());
    item->setProperty(CCommandRegistry::kIdProperty, vxm::cmd::kFirstRenderer + static_cast<int>(i));
    item->setProperty(kUdnProperty, QString::fromStdString(renderer.udn));
    // The UDN is captured by value because the renderer list is gone by the time of the click.
    connect(item, &QAction::triggered, this, [this, udn = renderer.udn] { Play(udn); });
    AddAction(item);
  }
}

// With three renderers and the wanted one gone, the search stops at 3 and the id is kFirstRenderer
// + 3. A position at or beyond kRendererSlots carries nothing out.
void CControlRendererList::Play(const std::string& udn) {
  if (!m_source) return;
  const std::vector<CRendererEntry> renderers = m_source->GetMediaRenderers();
  size_t position = 0;
  while (position < renderers.size() && renderers[position].udn != udn) ++position;
  // A renderer that has gone takes no other renderer's position.
  if (position < static_cast<size_t>(vxm::cmd::kRendererSlots))
    Registry().Execute(vxm::cmd::kFirstRenderer + static_cast<int>(position));
}
