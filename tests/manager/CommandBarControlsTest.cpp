// The command bars' own controls: the remote player's play, pause and mute
// buttons following their state, and the rating and language lists that
// rebuild themselves each time their popup opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include "core/db/DBParentalRatings.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/ControlDeviceMute.h"
#include "manager/shell/ControlDevicePause.h"
#include "manager/shell/ControlDevicePlay.h"
#include "manager/shell/ControlLanguageList.h"
#include "manager/shell/ControlParentalRatings.h"
#include "manager/shell/LanguageSupport.h"
#include "manager/shell/StringTable.h"

namespace {

using namespace vxm::cmd;

// Drives three stateful buttons and two popup lists directly, each test with a registry of its
// own. The button test runs one table of expectations through all three controls. The list tests
// build a small menu, call Layout() in place of a popup opening, then read the items back as ids
// and captions. Rating names and the translator live in shared state that outlasts a test, so
// TearDown resets both.
class CCommandBarControlsTest : public CManagerTestEnv {
protected:
  void TearDown() override {
    CDBParentalRatings::Clear();
    CStringTable::Instance().SetTranslator(nullptr);
    CManagerTestEnv::TearDown();
  }
  // A popup holding a placeholder between two ordinary entries.
  QAction* MakePopup(QMenu& menu) {
    menu.addAction(QStringLiteral("before"));
    // The menu owns its actions, so the returned pointer is valid only while the caller's menu
    // lives.
    QAction* placeholder = menu.addAction(QStringLiteral("placeholder"));
    menu.addAction(QStringLiteral("after"));
    return placeholder;
  }
  static std::vector<std::string> Captions(const QList<QAction*>& items) {
    std::vector<std::string> texts;
    for (const QAction* item : items) texts.push_back(item->text().toStdString());
    return texts;
  }
  static std::vector<int> Ids(const QList<QAction*>& items) {
    std::vector<int> ids;
    // An action without the id property reads as 0, so a stray entry fails the comparison instead
    // of being skipped.
    for (const QAction* item : items) ids.push_back(item->property(CCommandRegistry::kIdProperty).toInt());
    return ids;
  }
};

TEST_F(CCommandBarControlsTest, PlayerButtonsFollowTheirState) {
  CCommandRegistry registry;
  CControlDevicePlay play(registry, nullptr);
  CControlDevicePause pause(registry, nullptr);
  CControlDeviceMute mute(registry, nullptr);
  struct SButton {
    const char* name;
    CStateButton* button;
    // Lets one loop call SetState on three different control types. The lambdas capture by
    // reference, so the controls must outlive this table.
    std::function<bool(bool)> set;
    int onId;
    const char* onCaption;
    int offId;
    const char* offCaption;
    const char* offStatusTip;
  };
  const SButton buttons[] = {
      {"play", &play, [&](bool s) { return play.SetState(s); }, kPlayerPlay, "Play", kPlayerStop, "Stop",
       "Stops all current playback on all devices"},
      {"pause", &pause, [&](bool s) { return pause.SetState(s); }, kPlayerPause, "Pause Playback", kPlayerResume,
       "Resume Playback", "Resume current playback"},
      {"mute", &mute, [&](bool s) { return mute.SetState(s); }, kPlayerMute, "Mute", kPlayerUnmute, "Unmute",
       "Unmutes current device"},
  };
  // Covers a repeat of the starting state, a change, a repeat of the off state and a change back.
  // The running redraw totals are therefore 0, 1, 1, 2.
  const bool states[] = {true, false, false, true};
  const int redraws[] = {0, 1, 1, 2};  // only a changed command redraws
  for (const SButton& b : buttons) {
    SCOPED_TRACE(b.name);
    // Checked before any SetState: each control starts in its on state, which is why the first
    // step below counts as no change.
    EXPECT_EQ(b.button->CommandId(), b.onId);
    EXPECT_EQ(b.button->Action()->text().toStdString(), b.onCaption);
    QSignalSpy redrawn(b.button, &CStateButton::Redraw);
    for (size_t i = 0; i < std::size(states); ++i) {
      // SetState returns whether the state changed. The i > 0 test covers the first step and also
      // keeps states[i - 1] inside the array.
      EXPECT_EQ(b.set(states[i]), i > 0 && states[i] != states[i - 1]) << i;
      EXPECT_EQ(b.button->CommandId(), states[i] ? b.onId : b.offId) << i;
      EXPECT_EQ(b.button->Action()->text().toStdString(), states[i] ? b.onCaption : b.offCaption) << i;
      EXPECT_EQ(redrawn.count(), redraws[i]) << i;
    }
    // The loop ends in the on state, so switch off again before reading the off command's tip.
    b.set(false);
    EXPECT_EQ(b.button->Action()->statusTip().toStdString(), b.offStatusTip);
  }
  // Setting the mute button's state also enables it.
  mute.Action()->setEnabled(false);
  mute.SetState(true);
  EXPECT_TRUE(mute.Action()->isEnabled());
}

TEST_F(CCommandBarControlsTest, RatingListNamesTheLevelsAndLeavesNothingOver) {
  CCommandRegistry registry;
  QMenu menu;
  QAction* placeholder = MakePopup(menu);
  CControlParentalRatings ratings(registry, &menu, placeholder);

  CDBParentalRatings::Set(PARENTAL_G, "All ages");
  CDBParentalRatings::Set(PARENTAL_R, "Adults & teens");
  ratings.Layout();
  EXPECT_FALSE(placeholder->isVisible());
  EXPECT_EQ(Ids(ratings.Items()), (std::vector<int>{32921, 32922, 32923, 32924, 32925, 32926, 32927}));
  // A level without a name has an empty caption.
  EXPECT_EQ(Captions(ratings.Items()),
            (std::vector<std::string>{"All ages", "", "", "Adults && teens", "", "", ""}));

  CDBParentalRatings::Set(PARENTAL_CUSTOM2, "Staff");
  ratings.Layout();
  EXPECT_EQ(Captions(ratings.Items()).back(), "Staff");
  // Layout() has run twice by now; had the second run kept the first one's items, the count would
  // be 3 + 14 = 17.
  EXPECT_EQ(menu.actions().size(), 3 + 7);  // the three entries and one item a level
  // The hidden placeholder stays in the menu as the anchor: the items begin right behind it.
  EXPECT_EQ(menu.actions().indexOf(ratings.Items().front()), menu.actions().indexOf(placeholder) + 1);
  EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("after"));
}

TEST_F(CCommandBarControlsTest, LanguageListOffersTheTranslationsBesideTheProgram) {
  const QString program = QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia");
  CLanguageSupport language(program);
  CCommandRegistry registry;
  QMenu menu;
  QAction* placeholder = MakePopup(menu);
  CControlLanguageList list(registry, &menu, placeholder, &language);

  list.Layout();
  ASSERT_EQ(Ids(list.Items()), std::vector<int>{kFirstLanguage});

  // Copied only after the first layout, so the second must find it anew. The name is the program's
  // own plus the locale, in the same folder.
  ASSERT_TRUE(QFile::copy(QStringLiteral(VXM_TEST_TRANSLATIONS "VexmiraMedia_de_DE.qm"),
                          QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia_de_DE.qm")));
  ASSERT_TRUE(language.TryLanguage(QStringLiteral("de_DE")));
  list.Layout();
  const QList<QAction*> items = list.Items();
  // Must stop the test on a mismatch, because items[1] is read next.
  ASSERT_EQ(Ids(items), (std::vector<int>{kFirstLanguage, kFirstLanguage + 1}));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Deutsch"));
  EXPECT_EQ(items[1]->statusTip(), QStringLiteral("Deutsch"));  // the language in use
  // Only the ending is fixed, so other text may precede it.
  EXPECT_TRUE(items[0]->text().endsWith(QStringLiteral("English")));
  EXPECT_EQ(menu.actions().size(), 3 + 2);
}

}  // namespace
