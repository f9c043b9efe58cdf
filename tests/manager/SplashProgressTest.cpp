// The splash of the real start-up, as painted: each step's status line in
// order, the folder tree's progress on a library of 1,100 folders, and the
// splash gone once the main window is there.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "manager/RunningManagerEnv.h"
#include "manager/shell/DlgSplashWindow.h"
#include "manager/shell/Msg.h"

namespace {

constexpr int kFolders = 1100;

// The status line each time the splash is painted, when it changed.
class CPaintedStatus : public QObject {
public:
  std::vector<std::string> lines;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* splash = dynamic_cast<CDlgSplashWindow*>(watched);
    if (splash && event->type() == QEvent::Paint) {
      const std::string line = splash->Line(2).toStdString();
      if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    return false;
  }
};

class CSplashProgressTest : public CRunningManagerEnv {};

TEST_F(CSplashProgressTest, PaintsEachStartUpStepInOrderAndGoesWithTheWindow) {
  // Copies of one playlist, made in one statement.
  const int64_t first = Folder(30, 1, "Folder");
  std::string columns, values;
  {
    CDBStatement info(Db().Handle(), "SELECT name FROM pragma_table_info('Folders') WHERE name<>'ID'");
    while (info.Step() == SQLITE_ROW) {
      const std::string name = info.ColumnText(0);
      columns += (columns.empty() ? "" : ",") + name;
      values += (values.empty() ? "" : ",") + (name == "Title" || name == "SortTitle" ? "'Folder '||i" : name);
    }
  }
  const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                          std::to_string(kFolders - 1) + ") INSERT INTO Folders (" + columns + ") SELECT " + values +
                          " FROM Folders, n WHERE ID=" + std::to_string(first);
  ASSERT_EQ(CDBFuncs::SQLExecute(Db().Handle(), sql.c_str()), SQLITE_DONE) << sql;
  CPaintedStatus painted;
  QCoreApplication::instance()->installEventFilter(&painted);
  Start();
  QCoreApplication::instance()->removeEventFilter(&painted);
  const std::string loading = CMsg(553).Text().toStdString();
  // It shows "Loading..." until start-up gives it its texts.
  std::vector<std::string> expected = {CMsg(437).Text().toStdString(), CMsg(477).Text().toStdString(),
                                        CMsg(478).Text().toStdString(), CMsg(479).Text().toStdString(), loading};
  // The tree tells every 1,000 of its folders (the built-in ones count too).
  for (const std::string& line : painted.lines)
    if (line.rfind(loading + ": ", 0) == 0) expected.push_back(line);
  for (const int text : {481, 480}) expected.push_back(CMsg(text).Text().toStdString());
  EXPECT_EQ(painted.lines, expected);
  EXPECT_GE(expected.size(), 8u) << "a progress line at least";
  EXPECT_EQ(App().Splash().Window(), nullptr);
  EXPECT_TRUE(Window().isVisible());
}

}  // namespace
