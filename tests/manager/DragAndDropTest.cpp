// Drag and drop in the running manager with the mouse: rows of the item list
// dragged onto entries of the folder tree (a playlist takes them, moved or
// copied as the source and the Control key say; dynamic and disk folders
// refuse them), and a folder dragged within the tree. The drags are real
// QDrags, driven by mouse events; Qt's offscreen platform ends every drag at
// once, so the test runs itself again under the "minimal" platform, whose
// drag follows the mouse.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDrag>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "manager/RunningManagerEnv.h"

extern char** environ;

namespace {

constexpr const char* kDragPlatform = "minimal:enable_fonts";

// Runs this test alone in a child of this program under `platform`; its exit
// code (-1 when it did not end within two minutes), its output in `log`.
int RunSelfUnder(const char* platform, const std::string& log) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string program = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
  env.push_back(std::string("QT_QPA_PLATFORM=") + platform);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class CDragAndDropTest : public CRunningManagerEnv {
protected:
  // True in the parent: it has run the child and checked it.
  bool RanInChild() {
    if (QGuiApplication::platformName() == QLatin1String("minimal")) return false;
    const std::string log = Root() + "child.log";
    const int code = RunSelfUnder(kDragPlatform, log);
    EXPECT_EQ(code, 0) << vxmtest::ReadFile(log);
    return true;
  }

  // Once a drag of `source` runs (it has its own event loop), moves the mouse
  // over `over` of `target` and releases it there with `modifiers`.
  static void DropWhenDragging(QWidget* source, QWidget* target, QPoint over, Qt::KeyboardModifiers modifiers,
                               int tries = 500) {
    QTimer::singleShot(10, [=] {
      if (!source->window()->findChild<QDrag*>()) {
        if (tries > 0) DropWhenDragging(source, target, over, modifiers, tries - 1);
        return;
      }
      for (const QPoint step : {over + QPoint(0, -3), over}) {
        QMouseEvent move(QEvent::MouseMove, step, target->mapToGlobal(step), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(target, &move);
      }
      QTimer::singleShot(50, [=] { QTest::mouseRelease(target, Qt::LeftButton, modifiers, over); });
    });
  }
  // Presses on `start` of `source` and moves until the drag begins; returns once it ended.
  static void Drag(QWidget* source, QPoint start, QWidget* target, QPoint over,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    DropWhenDragging(source, target, over, modifiers);
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(source, start + QPoint(4, 4));
    QTest::mouseMove(source, start + QPoint(40, 40));  // the drag starts and ends in here
    QApplication::processEvents();
  }
  // List row `from` (with the rows selected with it) dragged onto the tree's entry of `folder`.
  void DragRows(int from, int64_t folder, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Drag(List().Report()->viewport(), RowPoint(from), Tree().viewport(), EntryPoint(folder), modifiers);
    ASSERT_TRUE(List().WaitIdle(10000));
    QApplication::processEvents();
  }
};

TEST_F(CDragAndDropTest, ListRowsDroppedOnTreeEntriesAndAFolderMovedInTheTree) {
  if (RanInChild()) return;
  const int64_t source = Folder(30, 1, "A Source");
  const int64_t target = Folder(30, 1, "B Target");
  const int64_t other = Folder(30, 1, "C Other");
  const int64_t dynamic = Folder(31, 1, "D Dynamic", 6);
  const int64_t disk = Folder(32, 1, "E Disk", 4, Root());
  std::vector<int64_t> files;
  for (const char* title : {"One", "Two", "Three", "Four"}) files.push_back(File(title, source));
  const int64_t onDisk = File("Five", disk);
  Start();
  QApplication::setStartDragDistance(10);

  // Two of the playlist's rows, dropped on another playlist: moved there.
  ClickFolder(source);
  ASSERT_EQ(List().RowCount(), 4);
  ClickRow(0);
  ClickRow(2, Qt::ControlModifier);
  DragRows(0, target);
  EXPECT_EQ(Links(target), 2);
  EXPECT_EQ(Links(source), 2);
  EXPECT_EQ(List().RowCount(), 2);  // the list shows what is left
  // Dropping with Control held copies: the source keeps its row.
  ClickRow(0);
  DragRows(0, target, Qt::ControlModifier);
  EXPECT_EQ(Links(target), 3);
  EXPECT_EQ(Links(source), 2);
  // A dynamic folder and a disk folder take no drops; nothing changes.
  for (const int64_t refused : {dynamic, disk}) {
    ClickRow(1);
    DragRows(1, refused);
    EXPECT_EQ(Links(refused), refused == disk ? 1 : 0);
    EXPECT_EQ(Links(source), 2);
  }
  // The rows of a disk folder are copied: the disk folder keeps its file.
  ClickFolder(disk);
  ASSERT_EQ(List().RowCount(), 1);
  ClickRow(0);
  DragRows(0, other);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(other) +
                   " AND FileID=" + std::to_string(onDisk)),
            1);
  EXPECT_EQ(Links(disk), 1);
  EXPECT_TRUE(Prompt.Requests.empty());

  // A playlist dragged onto another in the tree becomes its child.
  Drag(Tree().viewport(), EntryPoint(other), Tree().viewport(), EntryPoint(target));
  EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(other)), target);
  ASSERT_NE(Tree().FindItem(other), nullptr);
  EXPECT_EQ(Tree().FindItem(other)->Parent, Tree().FindItem(target));
  (void)files;
}

}  // namespace
