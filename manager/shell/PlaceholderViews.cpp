#include "manager/shell/PlaceholderViews.h"

#include <QLabel>

#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

QLabel* Placeholder(QWidget* parent, const char* objectName, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(objectName));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setMargin(12);
  label->setEnabled(false);
  return label;
}

class CTreePlaceholder : public QLabel, public IFolderTreeView {
public:
  explicit CTreePlaceholder(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("treePlaceholder"));
    setText(QStringLiteral("The library's folders will be listed here."));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(12);
    setEnabled(false);
    if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->TreeView = this;
  }
  bool OnCommand(int) override { return false; }
  bool OnUpdateCommand(int, CCommandState&) override { return false; }
  bool InitialPopulate() override { return true; }
  void OnRefreshView() override {}
  bool GetSelectedFolderCounts(int64_t&, int64_t&) const override { return false; }
};

}  // namespace

QWidget* CPlaceholderViews::CreateTreeView(QWidget* parent) { return new CTreePlaceholder(parent); }

QWidget* CPlaceholderViews::CreateItemView(QWidget* parent) { return new CVexmiraMediaView(parent); }

QWidget* CPlaceholderViews::CreateStatusView(QWidget* parent) {
  return Placeholder(parent, "statusPlaceholder",
                     "The server's state and the work in progress (scanning, conversions, streams) will show here.");
}

QWidget* CPlaceholderViews::CreateDevicesView(QWidget* parent) {
  return Placeholder(parent, "devicesPlaceholder", "The client devices that use the library will be listed here.");
}

QWidget* CPlaceholderViews::CreatePlayerFrame(QWidget* parent) {
  return Placeholder(parent, "playerPlaceholder",
                     "The renderers on the network and the playlist of the selected one will show here.");
}
