/*
 * Lets a test run the main frame without the real views behind it: CFakeViews builds plain labels
 * and keeps pointers to the tree, item list and devices view it made last, so the test can reach
 * them. Commands and enable queries sent to those three views end in their common base
 * CFakeTarget, where the test fills Enabled beforehand and reads Runs afterwards. Service state
 * and renderer list are fields read afresh at each call, so a test may change them in between. The
 * application object must exist before a tree, list or devices view is constructed, because their
 * constructors write into it.
 */
#pragma once
// Views for the main frame's tests: each enters itself into the application
// object as the real one does, answers its enable rules from a few fields and
// counts the commands it was given.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "manager/shell/FrameViews.h"
#include "manager/shell/RendererSource.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/VexmiraMediaApp.h"

// Enables the commands in `Enabled` and counts each command it carries out.
class CFakeTarget {
public:
  virtual ~CFakeTarget() = default;
  // Does not consult Enabled: a command sent while disabled is counted too, so zero runs means
  // that the caller held it back.
  bool OnCommand(int id) {
    ++Runs[id];
    return true;
  }
  // Reports an ID as handled even when it is missing from Enabled, so with the set left empty a
  // command shows as disabled, not as unknown.
  bool OnUpdateCommand(int id, CCommandState& state) {
    state.enabled = Enabled.count(id) > 0;
    return true;
  }
  std::set<int> Enabled;
  std::map<int, int> Runs;
};

class CFakeTree : public QLabel, public CFakeTarget, public IFolderTreeView {
public:
  explicit CFakeTree(QWidget* parent) : QLabel(QStringLiteral("tree"), parent) {
    setFocusPolicy(Qt::StrongFocus);
    CVexmiraMediaApp::Instance()->TreeView = this;
  }
  // The qualified call runs the counting body directly; an unqualified one would dispatch
  // virtually and come back here without end.
  bool OnCommand(int id) override { return CFakeTarget::OnCommand(id); }
  bool OnUpdateCommand(int id, CCommandState& state) override { return CFakeTarget::OnUpdateCommand(id, state); }
  bool InitialPopulate() override { return Populates; }
  void SetWorkers(const CLibraryWorkers&) override {}
  void OnRefreshView() override { ++Refreshes; }
  int64_t SelectedFolderId() const override { return 0; }
  void ShowStoredFolder(int64_t) override {}
  void UpdateFolderTitle(int64_t, const QString&) override {}
  void SetParentalFolderTitles(int, const QString&) override {}
  // With nothing selected the two outputs keep whatever the caller had in them.
  bool GetSelectedFolderCounts(int64_t& folders, int64_t& files) const override {
    if (!Selected) return false;
    folders = Folders;
    files = Files;
    return true;
  }
  bool Populates = true;
  bool Selected = false;
  int64_t Folders = 0;
  int64_t Files = 0;
  int Refreshes = 0;
};

class CFakeItemView : public QLabel, public CFakeTarget, public IItemView {
public:
  explicit CFakeItemView(QWidget* parent) : QLabel(QStringLiteral("items"), parent) {
    setFocusPolicy(Qt::StrongFocus);
    CVexmiraMediaApp::Instance()->ItemView = this;
  }
  bool OnCommand(int id) override { return CFakeTarget::OnCommand(id); }
  bool OnUpdateCommand(int id, CCommandState& state) override { return CFakeTarget::OnUpdateCommand(id, state); }
  void AttachQuickFilter(QLineEdit* edit) override { Filter = edit; }
  void SetWorkers(const CLibraryWorkers&) override {}
  void PopulateView() override {}
  void PopulateView(const CDBItemFolder*) override {}
  // Turns null by itself when the line edit is destroyed.
  QPointer<QLineEdit> Filter;
};

class CFakeDevicesView : public QLabel, public CFakeTarget, public IDevicesView {
public:
  explicit CFakeDevicesView(QWidget* parent) : QLabel(QStringLiteral("devices"), parent) {
    CVexmiraMediaApp::Instance()->DevicesView = this;
  }
  bool OnCommand(int id) override { return CFakeTarget::OnCommand(id); }
  bool OnUpdateCommand(int id, CCommandState& state) override { return CFakeTarget::OnUpdateCommand(id, state); }
  void PopulateView() override { ++Populated; }
  int Populated = 0;
};

class CFakeViews : public IFrameViewFactory {
public:
  QWidget* CreateTreeView(QWidget* parent) override { return Tree = new CFakeTree(parent); }
  QWidget* CreateItemView(QWidget* parent) override { return Items = new CFakeItemView(parent); }
  QWidget* CreateStatusView(QWidget* parent) override {
    ++StatusViews;
    return new QLabel(QStringLiteral("status"), parent);
  }
  QWidget* CreateDevicesView(QWidget* parent) override { return Devices = new CFakeDevicesView(parent); }
  QWidget* CreatePlayerFrame(QWidget* parent) override { return new QLabel(QStringLiteral("player"), parent); }
  // Not owned: a view made with a parent is deleted by that parent, after which the pointer kept
  // here must not be used.
  CFakeTree* Tree = nullptr;
  CFakeItemView* Items = nullptr;
  CFakeDevicesView* Devices = nullptr;
  int StatusViews = 0;
};

class CFakeServiceStatus : public IServiceStatus {
public:
  uint32_t GetServiceStatus() override { return State; }
  uint32_t State = vxm::service::kStopped;
};

class CFakeRenderers : public IRendererSource {
public:
  std::vector<CRendererEntry> GetMediaRenderers() override { return Renderers; }
  std::vector<CRendererEntry> Renderers;
};
