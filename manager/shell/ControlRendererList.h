#pragma once
// "Play To Device": one entry per renderer of the media controller (at most
// the 30 of the id range), captioned with its name and its host; or the one
// disabled entry "No Renderer Devices Found!". An entry carries its renderer's
// UDN; a click finds that renderer's position in the current list and carries
// out 210 + position; when it has gone meanwhile, the position after the
// list's last, for which the item list says that the renderer was not found.
#include "manager/shell/ListControl.h"

class IRendererSource;

class CControlRendererList : public CListControl {
  Q_OBJECT
public:
  // `source` (not owned) may be null: no media controller.
  CControlRendererList(CCommandRegistry& registry, QMenu* menu, QAction* placeholder, IRendererSource* source);
  void SetSource(IRendererSource* source) { m_source = source; }

  static constexpr const char* kUdnProperty = "vxmUdn";

protected:
  void AddItems() override;

private:
  void Play(const std::string& udn);

  IRendererSource* m_source;
};
