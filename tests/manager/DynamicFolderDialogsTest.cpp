// The dynamic folder dialogs on a real library: the rows of the file list
// editor stored as the rule tree the criteria layer reads back (and lists the
// right files with), refused rows, and the tree playlist's stored rules.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <string>

#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/CriteriaRows.h"
#include "manager/dialogs/DlgDynamicList.h"
#include "manager/dialogs/DlgDynamicTree.h"
#include "manager/dialogs/DynamicControls.h"
#include "manager/shell/Msg.h"
#include "support/MediaFixtures.h"

namespace {

using EProblem = CCriteriaRows::EProblem;
using Rows = CCriteriaRows::Rows;

// A row with one of these as its field is a parenthesis, not a rule.
constexpr int32_t kOpen = SCriteriaRow::kOpen;
constexpr int32_t kClose = SCriteriaRow::kClose;

// The values fill SCriteriaRow in the order of its members, so a change of that order must be
// followed here. The last one is true for a usable row; ValidationOfRows clears it to get an
// incomplete year.
SCriteriaRow Rule(int32_t field, int32_t operand, int64_t number, std::string text = {}, int32_t relation = 1) {
  return {field, operand, number, std::move(text), relation, true};
}
// Only the field matters in a parenthesis row; the other members are filler.
SCriteriaRow Paren(int32_t field) { return {field, 0, 0, {}, 1, true}; }
SCriteriaRow Year(int32_t operand, int64_t year) { return Rule(vxm::kCriteriaYear, operand, year); }

// The rows: a rule per letter, groups as given ("a(b(c)d)").
Rows Shape(const std::string& shape) {
  // One row per character: "a(b)" gives rule a, an opening row, rule b and a closing row. The
  // parentheses are not checked, because the validation test needs unbalanced shapes too.
  Rows rows;
  for (char c : shape) {
    if (c == '(') rows.push_back(Paren(kOpen));
    else if (c == ')') rows.push_back(Paren(kClose));
    else rows.push_back(Rule(vxm::kCriteriaTitle, vxm::kOperandIsText, 0, std::string(1, c)));
  }
  return rows;
}

// A rule tree as text: "a(b(c)d)", the same form.
std::string Tree(const CDBCriteria* rule) {
  // Siblings are followed by the loop and children by recursion. In "a(b(c)d)" the first child of
  // a is b, c is the child of b, and d is the next sibling of b.
  std::string text;
  for (; rule; rule = rule->NextSibling.get()) {
    text += rule->Value;
    if (rule->FirstChild) text += "(" + Tree(rule->FirstChild.get()) + ")";
  }
  return text;
}
// Joins the top-level rules, which are held in a list of their own and not linked as siblings of
// each other by this function.
std::string Tree(const CCriteriaRows::Rules& rules) {
  std::string text;
  for (const auto& rule : rules) text += Tree(rule.get());
  return text;
}

class CDynamicFolderDialogsTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    // The base must go first, since the next line already queries the library through Main().
    CManagerDBEnv::SetUp();
    MusicRoot = Main().GetFolderIDBySubtype(3);
    // A fatal failure in SetUp keeps the test body from running without a parent for its folders.
    ASSERT_GT(MusicRoot, 0);
  }
  // A tagged tone added to the library as the scan adds files.
  bool AddTagged(const std::string& name, const std::string& artist, int year) {
    // A fifth of a second of sine tone is enough, as the rules look only at the tags. The year is
    // written as a full date, 1 June of that year.
    const std::string path = vxmtest::MakeWithFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-c:a", "libmp3lame", "-b:a", "32k",
         "-id3v2_version", "3", "-metadata", "artist=" + artist, "-metadata",
         "date_released=" + std::to_string(year) + "-06-01"},
        Root(), name);
    // No path means the tone could not be made; the caller then skips its test instead of failing.
    if (path.empty()) return false;
    CDBUpdateFolderSettings settings;
    settings.Setting1 = settings.Setting6 = true;
    int32_t type = 0;
    int64_t duration = 0;
    return Main().AddFile(path, 0, m_files, m_criteria, type, duration, settings) > 0;
  }
  // Reads the folder back from the library, so that the checks see what was stored and not what
  // the dialog still holds. The result may be null, which callers assert first.
  std::unique_ptr<CDBItemFolder> Stored(int64_t id) {
    std::unique_ptr<CDBItemFolder> folder;
    EXPECT_TRUE(Main().GetItemFolder(id, folder, false, nullptr));
    return folder;
  }

  int64_t MusicRoot = 0;

private:
  // Both workers are handed to AddFile on every call and live as long as the fixture, so all files
  // of a test go through the same pair.
  CThreadProcessFiles m_files{false, nullptr, nullptr};
  CThreadProcessCriteria m_criteria{false};
};

// Each file tests one part of the rule "artist contains abc, and year over 2000 and under 2010". 1
// and 2 pass, 2 only because "contains" is not "is". 3 is too old, 4 sits on the excluded bound
// 2010, 5 has another artist, and 6 has a fitting year but the artist "abd".
TEST_F(CDynamicFolderDialogsTest, RowsBecomeTheRuleTreeTheFolderListsBy) {
  const struct {
    const char* name;
    const char* artist;
    int year;
  } files[] = {{"1.mp3", "abc", 2005}, {"2.mp3", "xabcx", 2009}, {"3.mp3", "abc", 1999},
               {"4.mp3", "abc", 2010}, {"5.mp3", "other", 2005}, {"6.mp3", "abd", 2003}};
  for (const auto& f : files)
    if (!AddTagged(f.name, f.artist, f.year)) GTEST_SKIP() << "ffmpeg missing";
  // A group belongs to the rule right before its opening row, so the two year rules become
  // children of the artist rule.
  const Rows rows = {Rule(vxm::kCriteriaArtist, vxm::kOperandContains, 0, "abc"), Paren(kOpen),
                     Year(vxm::kOperandMore, 2000), Year(vxm::kOperandLess, 2010), Paren(kClose)};
  CDBItemFolder folder;
  folder.ParentID = MusicRoot;
  CDlgDynamicList dialog(folder, nullptr);
  dialog.TitleEdit()->setText(QStringLiteral("Noughties abc"));
  dialog.SetRows(rows);
  // The label shows message 376 for rows that can be stored and 377 for rows that would be
  // refused, before OK is pressed.
  EXPECT_TRUE(dialog.CriteriaLabel()->text().contains(CMsg(376).Text()));
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // Accepting writes the new ID into the caller's folder, which the lookups below rely on.
  ASSERT_GT(folder.ID, 0);

  auto stored = Stored(folder.ID);
  ASSERT_TRUE(stored);
  EXPECT_EQ(folder.SelectSQL[0], stored->SelectSQL[0]);  // the caller's record lists as the stored one
  EXPECT_EQ(stored->Type, 31);
  EXPECT_EQ(stored->Subtype, 6);
  // Five rows leave one top-level rule: the parentheses are not stored, they become the parent and
  // child links.
  ASSERT_EQ(stored->Criteria.size(), 1u);
  const CDBCriteria& artist = *stored->Criteria[0];
  // The codes are compared as plain numbers on purpose of the stored form: comparing with the
  // constants would still pass if a constant were renumbered, while existing libraries would be
  // misread.
  EXPECT_EQ(artist.Type, 4);
  EXPECT_EQ(artist.Operand, 8);
  EXPECT_EQ(artist.Value, "abc");
  ASSERT_TRUE(artist.FirstChild && artist.FirstChild->NextSibling);
  EXPECT_EQ(artist.FirstChild->Operand, 6);
  EXPECT_EQ(artist.FirstChild->NumericValue, 2000);
  EXPECT_EQ(artist.FirstChild->NextSibling->Operand, 5);
  EXPECT_EQ(artist.FirstChild->NextSibling->NumericValue, 2010);

  CDB::FileList listed;
  Main().GetItemsFiles(*stored, listed);
  std::vector<std::string> names;
  for (const auto& file : listed) names.push_back(std::filesystem::path(file->Path).filename());
  // Sorted, so the comparison does not depend on the order in which the files are listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.mp3", "2.mp3"}));

  // Reopened (the record read back): the same five rows.
  CDlgDynamicList reopened(*stored, nullptr);
  const Rows shown = reopened.Rows();
  // Must be fatal, because the loop indexes both lists by the same count.
  ASSERT_EQ(shown.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(shown[i].field, rows[i].field) << i;
    EXPECT_EQ(shown[i].operand, rows[i].operand) << i;
    EXPECT_EQ(shown[i].number, rows[i].number) << i;
    EXPECT_EQ(shown[i].text, rows[i].text) << i;
  }
}

// A group needs a rule directly before it: in "a((b))" and "a(b)(c)" a parenthesis stands there
// instead, giving kNoOwner. "a)(b" has as many closing as opening rows, but closes before it
// opens. A year without a value is incomplete, a duration without one is accepted, and so is an
// empty list.
TEST_F(CDynamicFolderDialogsTest, ValidationOfRows) {
  const struct {
    Rows rows;
    EProblem problem;
  } cases[] = {
      {Shape("a(b)"), EProblem::kNone},
      {Shape("a(b(c(d(e))))"), EProblem::kNone},         // four groups deep
      {Shape("a(b(c(d(e(f)))))"), EProblem::kTooDeep},    // five
      {Shape("(a)"), EProblem::kUnbalanced},
      {Shape("a)(b"), EProblem::kUnbalanced},
      {Shape("a(b"), EProblem::kUnbalanced},
      {Shape("a((b))"), EProblem::kNoOwner},
      {Shape("a(b)(c)"), EProblem::kNoOwner},
      {{Paren(SCriteriaRow::kNone)}, EProblem::kIncomplete},
      {{SCriteriaRow{vxm::kCriteriaYear, vxm::kOperandIs, 0, {}, 1, false}}, EProblem::kIncomplete},
      {{SCriteriaRow{vxm::kCriteriaDuration, vxm::kOperandIs, 0, {}, 1, false}}, EProblem::kNone},
      {{}, EProblem::kNone},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(CCriteriaRows::Validate(cases[i].rows), cases[i].problem) << "case " << i;

  // Refused before anything is stored, with the message of the problem.
  const struct {
    const char* shape;
    // The whole text is compared; for the deep shape it carries the limit of 4 groups.
    QString content;
  } refusals[] = {{"a(b(c(d(e(f)))))", FormatMsg(46520, {"4"})}, {"a((b))", CMsg(46521)}, {"(a)", CMsg(332)}};
  for (const auto& r : refusals) {
    CDBItemFolder folder;
    folder.ParentID = MusicRoot;
    CDlgDynamicList dialog(folder, nullptr);
    dialog.TitleEdit()->setText(QStringLiteral("Deep"));
    dialog.SetRows(Shape(r.shape));
    EXPECT_TRUE(dialog.CriteriaLabel()->text().contains(CMsg(377).Text())) << r.shape;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << r.shape;
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(Prompt.Requests.empty());
    EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(331).Text());
    EXPECT_EQ(Prompt.Requests.back().content, r.content) << r.shape;
  }
  // All three refused dialogs used the title "Deep", so a count of 0 shows that none of them got
  // as far as the table.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Folders WHERE Title='Deep'"), 0);
}

TEST_F(CDynamicFolderDialogsTest, GroupsAndValuesRoundTrip) {
  // The shapes cover a rule after a closed group, several siblings in one group, and nesting at
  // the full depth of four.
  for (const char* shape : {"a(b(c)d)", "a(bcde)f", "ab(c(d(e(f))))"}) {
    CCriteriaRows::Rules rules;
    CCriteriaRows::Build(Shape(shape), 1, rules);
    EXPECT_EQ(Tree(rules), shape);
    const Rows back = CCriteriaRows::FromRules(rules);
    std::string again;
    // Turns the rows back into the notation of Shape, so rows and rule tree are compared with the
    // same text.
    for (const SCriteriaRow& row : back) again += row.field == kOpen ? "(" : row.field == kClose ? ")" : row.text;
    EXPECT_EQ(again, shape);
  }
  // Values of the list, duration and number controls.
  CDBItemFolder folder;
  CDlgDynamicList dialog(folder, nullptr);
  // 5,400,000,000 microseconds are 5400 seconds, which the duration control shows as 01:30:00. The
  // type row has relation 2 where the others have 1, so a relation lost on the way would show.
  const Rows values = {Rule(vxm::kCriteriaDuration, vxm::kOperandMore, 5400000000LL),
                       Rule(vxm::kCriteriaMonth, vxm::kOperandIsNot, 7),
                       Rule(vxm::kCriteriaType, vxm::kOperandIs, 12, {}, 2),
                       Rule(vxm::kCriteriaTrack, vxm::kOperandLess, 4)};
  dialog.SetRows(values);
  EXPECT_EQ(dialog.Row(0)->DurationEdit()->text(), QStringLiteral("01:30:00"));
  // Only the control that suits the field is visible; the number control is there but hidden.
  EXPECT_FALSE(dialog.Row(0)->DurationEdit()->isHidden());
  EXPECT_TRUE(dialog.Row(0)->NumberEdit()->isHidden());
  const Rows read = dialog.Rows();
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(read[i].number, values[i].number) << i;
    EXPECT_EQ(read[i].relation, values[i].relation) << i;
  }
  // The way back: the typed text is parsed to the same number of microseconds.
  dialog.Row(0)->DurationEdit()->setText(QStringLiteral("01:30:00"));
  EXPECT_EQ(dialog.Rows()[0].number, 5400000000LL);
}

TEST_F(CDynamicFolderDialogsTest, RowButtons) {
  CDBItemFolder folder;
  CDlgDynamicList dialog(folder, nullptr);
  ASSERT_EQ(dialog.RowCount(), 1);
  // The only row left cannot be removed, so the list never gets empty through the buttons.
  EXPECT_FALSE(dialog.Row(0)->RemoveButton()->isEnabled());
  EXPECT_TRUE(dialog.Row(0)->RelationList()->isHidden());
  EXPECT_TRUE(dialog.Row(0)->OperatorList()->isHidden());
  // Looked up by the field code in the item data, so the order of the entries does not matter.
  // Choosing a field brings up the operator list and the control for its value.
  dialog.Row(0)->FieldList()->setCurrentIndex(dialog.Row(0)->FieldList()->findData(vxm::kCriteriaArtist));
  EXPECT_FALSE(dialog.Row(0)->OperatorList()->isHidden());
  EXPECT_FALSE(dialog.Row(0)->TextEdit()->isHidden());
  while (dialog.RowCount() < CCriteriaRows::kMaxRows) dialog.Row(0)->AddButton()->click();
  // At kMaxRows no row may add another, whichever one is asked; removing any row lifts this again.
  for (int i = 0; i < dialog.RowCount(); ++i) EXPECT_FALSE(dialog.Row(i)->AddButton()->isEnabled()) << i;
  dialog.Row(3)->RemoveButton()->click();
  EXPECT_EQ(dialog.RowCount(), CCriteriaRows::kMaxRows - 1);
  EXPECT_TRUE(dialog.Row(3)->AddButton()->isEnabled());
  // The first row's text is a new row's: the new rows went in below it.
  EXPECT_EQ(dialog.Row(0)->Field(), vxm::kCriteriaArtist);
  // Field 0 is a row without a chosen field: new rows start blank and do not copy the row whose
  // button was clicked.
  EXPECT_EQ(dialog.Row(1)->Field(), 0);
  EXPECT_TRUE(dialog.Changed());
}

TEST_F(CDynamicFolderDialogsTest, TreePlaylistStoresItsTypeRuleFirst) {
  CDBItemFolder folder;
  folder.ParentID = MusicRoot;
  CDlgDynamicTree dialog(folder, nullptr);
  dialog.TitleEdit()->setText(QStringLiteral("By genre"));
  // Refused, as there is no level yet, with message 378; the dialog stays usable for the steps
  // below.
  dialog.accept();
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(378).Text());
  for (int32_t field : {vxm::kCriteriaGenre, vxm::kCriteriaArtist, vxm::kCriteriaAlbum}) {
    ASSERT_TRUE(dialog.SelectField(field));
    dialog.OnAdd();
  }
  EXPECT_FALSE(dialog.SelectField(vxm::kCriteriaGenre));  // in use
  // A field added below the selected middle level keeps the rest beneath it.
  dialog.SelectLevel(1);
  ASSERT_TRUE(dialog.SelectField(vxm::kCriteriaYear));
  dialog.OnAdd();
  // The codes in order are genre 3, artist 4, year 9 and album 6: the year went in below the
  // artist, and the album moved down.
  EXPECT_EQ(dialog.Levels(), (std::vector<int32_t>{3, 4, 9, 6}));
  // Level 2 is the year. The selection moves with the field, so the later calls keep acting on the
  // year: up once to index 1, then down twice to index 3.
  dialog.SelectLevel(2);
  dialog.OnMoveUp();
  EXPECT_EQ(dialog.Levels(), (std::vector<int32_t>{3, 9, 4, 6}));
  dialog.OnMoveDown();
  dialog.OnMoveDown();
  EXPECT_EQ(dialog.Levels(), (std::vector<int32_t>{3, 4, 6, 9}));
  EXPECT_EQ(dialog.SelectedLevel(), 3);
  // Moves the year back above the album, which leaves genre, artist, year, album for the removals
  // below.
  dialog.SelectLevel(3);
  dialog.OnMoveUp();
  dialog.SelectLevel(0);
  EXPECT_FALSE(dialog.UpButton()->isEnabled());
  dialog.SelectLevel(3);
  EXPECT_FALSE(dialog.DownButton()->isEnabled());
  // Removes the album; the selection then falls on the new last level, so the second call removes
  // the year.
  dialog.OnRemove();
  dialog.OnRemove();  // Genre, Artist left
  // A removed field can be chosen again, unlike one in use.
  EXPECT_TRUE(dialog.SelectField(vxm::kCriteriaYear));
  dialog.VideoBox()->setChecked(true);
  dialog.PhotoBox()->setChecked(true);
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);

  auto stored = Stored(folder.ID);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Subtype, 7);
  ASSERT_EQ(stored->Criteria.size(), 2u);
  // The media rule comes before the levels. Its entries are nested, not siblings: 12 is its child
  // and 11 the child of 12. The levels form a chain too, with the artist as the child of the
  // genre.
  const CDBCriteria& media = *stored->Criteria[0];
  EXPECT_EQ(media.Type, 0);
  EXPECT_EQ(media.RelationChild, 2);
  ASSERT_TRUE(media.FirstChild && media.FirstChild->FirstChild);
  EXPECT_EQ(media.FirstChild->NumericValue, 12);
  EXPECT_EQ(media.FirstChild->FirstChild->NumericValue, 11);
  EXPECT_FALSE(media.FirstChild->FirstChild->FirstChild);
  const CDBCriteria& genre = *stored->Criteria[1];
  EXPECT_EQ(genre.Type, 3);
  EXPECT_EQ(genre.Operand, 3);
  EXPECT_TRUE(genre.Folders);
  ASSERT_TRUE(genre.FirstChild);
  EXPECT_EQ(genre.FirstChild->Type, 4);
  EXPECT_TRUE(genre.FirstChild->Folders);

  // Reopened: the levels and boxes shown, fixed; OK changes the properties only.
  CDlgDynamicTree edit(*stored, nullptr);
  EXPECT_EQ(edit.Levels(), (std::vector<int32_t>{3, 4}));
  EXPECT_TRUE(edit.VideoBox()->isChecked() && edit.PhotoBox()->isChecked());
  EXPECT_FALSE(edit.MusicBox()->isChecked());
  // The list type is spelled out because buttons and check boxes have different pointer types and
  // need the common base.
  for (QWidget* fixed : std::initializer_list<QWidget*>{edit.AddButton(), edit.RemoveButton(), edit.UpButton(),
                                                        edit.DownButton(), edit.VideoBox()})
    EXPECT_FALSE(fixed->isEnabled());
  edit.DescriptionEdit()->setText(QStringLiteral("Grouped"));
  edit.accept();
  EXPECT_TRUE(edit.Changed());
  // The media rule with its two entries and the two levels make five rows; the count is the same
  // after the second OK, so the rules were not stored twice.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Criteria WHERE FolderID=" + std::to_string(folder.ID)), 5);
  EXPECT_EQ(Text(Main(), "SELECT Description FROM Folders WHERE ID=" + std::to_string(folder.ID)), "Grouped");
}

}  // namespace
