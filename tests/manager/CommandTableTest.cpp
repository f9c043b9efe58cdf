// The main window's command table against the design's: every command id
// resolves to one entry with the owner and enable rule the design gives it,
// every menu and toolbar entry is a known command, and the frame routes each
// command to its owner (disabled while the owner does not exist).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QToolBar>

#include <set>

#include "manager/FakeViews.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/QuickFilterEdit.h"

namespace {

using O = ECommandOwner;
using R = EEnableRule;

struct SExpected {
  int first;
  int last;
  O owner;
  R rule;
};

// The design's command table of the main frame, with the item list's routed
// commands as the library views' services list them.
const SExpected kDesign[] = {
    // Carried out by the frame.
    {241, 241, O::kFrame, R::kAlways},
    {32807, 32807, O::kFrame, R::kAlways},
    {28416, 28671, O::kFrame, R::kFrameRule},
    {32773, 32773, O::kFrame, R::kAlways},
    {32778, 32778, O::kFrame, R::kFrameRule},
    {32784, 32784, O::kFrame, R::kFrameRule},
    {32785, 32785, O::kFrame, R::kFrameRule},
    {32787, 32787, O::kFrame, R::kAlways},
    {32788, 32788, O::kFrame, R::kAlways},
    {32789, 32789, O::kFrame, R::kAlways},
    {32791, 32791, O::kFrame, R::kAlways},
    {32792, 32792, O::kFrame, R::kFrameRule},  // disabled without an update address
    {32796, 32796, O::kFrame, R::kAlways},
    {32797, 32797, O::kFrame, R::kFrameRule},
    {32798, 32798, O::kFrame, R::kFrameRule},
    {32799, 32799, O::kFrame, R::kFrameRule},
    {32800, 32800, O::kFrame, R::kFrameRule},
    {32897, 32897, O::kFrame, R::kFrameRule},
    {32809, 32809, O::kFrame, R::kFrameRule},
    {32810, 32810, O::kFrame, R::kFrameRule},
    {32811, 32811, O::kFrame, R::kFrameRule},
    {32884, 32884, O::kFrame, R::kFrameRule},
    {32812, 32812, O::kFrame, R::kFrameRule},
    {32817, 32817, O::kFrame, R::kAlways},
    {32853, 32853, O::kFrame, R::kAlways},
    {32876, 32876, O::kFrame, R::kAlways},
    {32900, 32900, O::kFrame, R::kAlways},
    {32901, 32901, O::kFrame, R::kFrameRule},
    {32911, 32911, O::kFrame, R::kAlways},
    {32912, 32912, O::kFrame, R::kAlways},
    // The folder tree.
    {32771, 32771, O::kTreeView, R::kViewRule},
    {32772, 32772, O::kTreeView, R::kViewRule},
    {32780, 32780, O::kTreeView, R::kViewRule},
    {32786, 32786, O::kTreeView, R::kViewRule},
    {32794, 32794, O::kTreeView, R::kViewRule},
    {32852, 32852, O::kTreeView, R::kViewRule},
    {32860, 32860, O::kTreeView, R::kViewRule},
    {32870, 32870, O::kTreeView, R::kViewRule},
    {32905, 32905, O::kTreeView, R::kViewRule},
    {32907, 32907, O::kTreeView, R::kViewRule},
    {32913, 32913, O::kTreeView, R::kViewRule},
    {32862, 32862, O::kTreeView, R::kNever},
    // The item list: rules from its selection, whatever has the focus.
    {32777, 32777, O::kItemView, R::kViewRule},
    {32805, 32805, O::kItemView, R::kViewRule},
    {32829, 32839, O::kItemView, R::kViewRule},
    {32848, 32848, O::kItemView, R::kViewRule},
    {32873, 32873, O::kItemView, R::kViewRule},
    {32874, 32874, O::kItemView, R::kViewRule},
    {32878, 32878, O::kItemView, R::kViewRule},
    {32879, 32879, O::kItemView, R::kViewRule},
    {32881, 32881, O::kItemView, R::kViewRule},
    {32895, 32895, O::kItemView, R::kViewRule},
    {32902, 32902, O::kItemView, R::kViewRule},
    {32908, 32908, O::kItemView, R::kViewRule},
    {32909, 32909, O::kItemView, R::kViewRule},
    {32910, 32910, O::kItemView, R::kViewRule},
    {32920, 32927, O::kItemView, R::kViewRule},
    {32934, 32934, O::kItemView, R::kViewRule},
    {210, 240, O::kItemView, R::kViewRule},
    {32781, 32781, O::kItemView, R::kViewRule},
    {32851, 32851, O::kItemView, R::kViewRule},
    // Handled by the tree or the list, whichever has the focus.
    {32802, 32802, O::kFocusedView, R::kViewRule},
    {32779, 32779, O::kFocusedView, R::kViewRule},
    {32867, 32867, O::kFocusedView, R::kViewRule},
    {32818, 32818, O::kFocusedView, R::kViewRule},
    // The client devices.
    {32823, 32823, O::kDevicesView, R::kViewRuleInFront},
    {32824, 32824, O::kDevicesView, R::kViewRuleInFront},
    {32825, 32825, O::kDevicesView, R::kViewRuleInFront},
    {32827, 32827, O::kDevicesView, R::kViewRuleInFront},
    {32880, 32880, O::kDevicesView, R::kViewRule},
    // The renderers and their playlist.
    {32863, 32865, O::kRendererView, R::kViewRule},
    {32882, 32883, O::kRendererView, R::kViewRule},
    {32891, 32894, O::kRendererView, R::kViewRule},
    {32898, 32898, O::kRendererView, R::kAlways},
    {32885, 32886, O::kPlaylistView, R::kViewRule},
    {32888, 32890, O::kPlaylistView, R::kViewRule},
};

TEST(CommandTableTest, EveryCommandOfTheDesignHasItsOwnerAndRule) {
  std::set<const CCommandSpec*> seen;
  for (const SExpected& expected : kDesign) {
    for (int id = expected.first; id <= expected.last; ++id) {
      SCOPED_TRACE(id);
      const CCommandSpec* spec = CCommandRegistry::Spec(id);
      ASSERT_NE(spec, nullptr);
      EXPECT_EQ(spec->owner, expected.owner);
      EXPECT_EQ(spec->rule, expected.rule);
      seen.insert(spec);
    }
  }
  // Nothing beyond the design but the About box of the Help menu.
  std::vector<int> extra;
  for (const CCommandSpec& spec : CCommandRegistry::Table())
    if (!seen.count(&spec)) extra.push_back(spec.firstId);
  EXPECT_EQ(extra, std::vector<int>{vxm::cmd::kAbout});
  for (int unknown : {0, 208, 241 + 1, 32770, 32806, 32808, 32861, 32919, 32935})
    EXPECT_EQ(CCommandRegistry::Spec(unknown), nullptr) << unknown;
}

class CCommandRoutingTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    m_app = std::make_unique<CVexmiraMediaApp>(QCoreApplication::applicationFilePath());
  }
  void TearDown() override {
    m_app.reset();
    CManagerTestEnv::TearDown();
  }
  std::unique_ptr<CVexmiraMediaApp> m_app;
};

// Every command of the bars is known, has a text, and is routed to its owner:
// disabled while the owner view is missing, enabled by the view's own rule.
TEST_F(CCommandRoutingTest, BarsHoldOnlyKnownCommandsAndViewsDecideTheirRules) {
  CFakeViews views;
  CFakeServiceStatus service;
  CMainFrameSetup setup;
  setup.views = &views;
  setup.service = &service;
  CMainFrame frame(setup);
  CCommandRegistry& commands = frame.Commands();
  for (const auto table : {CMenuTable::MenuBar(), CMenuTable::TrayMenu(), CMenuTable::AddDropDown()})
    for (const CMenuEntry& entry : table)
      if (entry.kind == EMenuEntry::kCommand) {
        SCOPED_TRACE(entry.id);
        ASSERT_NE(CCommandRegistry::Spec(entry.id), nullptr);
        EXPECT_FALSE(commands.Action(entry.id)->text().isEmpty());
        EXPECT_FALSE(commands.Action(entry.id)->statusTip().isEmpty());
      }
  // Every toolbar button has its picture and caption.
  for (QAction* action : frame.MainToolBar()->actions()) {
    if (action->isSeparator() || frame.MainToolBar()->widgetForAction(action) == frame.QuickFilter()) continue;
    EXPECT_FALSE(action->icon().isNull()) << action->iconText().toStdString();
    EXPECT_FALSE(action->iconText().isEmpty());
  }

  struct SCase {
    int id;
    ECommandOwner owner;
  };
  const SCase cases[] = {{vxm::cmd::kUpdateFolder, O::kTreeView},
                         {vxm::cmd::kReloadThumbnail, O::kItemView},
                         {vxm::cmd::kFirstRanking + 7, O::kItemView},
                         {vxm::cmd::kFirstRenderer + 2, O::kItemView},
                         {vxm::cmd::kDeviceDeleteTranscoded, O::kDevicesView}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.id);
    CFakeTarget* owner = c.owner == O::kTreeView   ? static_cast<CFakeTarget*>(views.Tree)
                         : c.owner == O::kItemView ? static_cast<CFakeTarget*>(views.Items)
                                                   : static_cast<CFakeTarget*>(views.Devices);
    EXPECT_FALSE(commands.State(c.id).enabled);
    commands.Execute(c.id);
    EXPECT_EQ(owner->Runs[c.id], 0);
    owner->Enabled.insert(c.id);
    EXPECT_TRUE(commands.State(c.id).enabled);
    commands.Execute(c.id);
    EXPECT_EQ(owner->Runs[c.id], 1);
  }
  // Without the view the command is disabled and does nothing.
  views.Items->Enabled.insert(vxm::cmd::kPlayLocally);
  m_app->ItemView = nullptr;
  EXPECT_FALSE(commands.State(vxm::cmd::kPlayLocally).enabled);
  commands.Execute(vxm::cmd::kPlayLocally);
  EXPECT_EQ(views.Items->Runs[vxm::cmd::kPlayLocally], 0);
  // The captured stream stays disabled whatever the tree says.
  views.Tree->Enabled.insert(vxm::cmd::kAddCapturedStream);
  EXPECT_FALSE(commands.State(vxm::cmd::kAddCapturedStream).enabled);
  // Commands whose handlers other windows bring stay disabled until they are set.
  EXPECT_FALSE(commands.State(vxm::cmd::kPrepareFiles).enabled);
  int runs = 0;
  commands.SetHandler(vxm::cmd::kPrepareFiles, [&runs](int) { ++runs; });
  commands.Action(vxm::cmd::kPrepareFiles)->trigger();
  EXPECT_EQ(runs, 0);  // the action still shows the old rule until the next pass
  frame.UpdateCommandUi();
  commands.Action(vxm::cmd::kPrepareFiles)->trigger();
  EXPECT_EQ(runs, 1);
}

}  // namespace
