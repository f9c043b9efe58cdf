// Long work of the running manager leaves its window answering: a timer of
// 50 ms keeps firing while the file properties copy a sparse film of 2 GiB
// from a tmpfs to another file system, while the tree deletes a disk folder
// of 20,000 files with its files, and while Add > File reads a file that
// stalls (a FIFO with no writer yet). Each ends as designed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

#include <linux/magic.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "core/db/DBFuncs.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgAddFile.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgTranscodeFiles.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"
#include "manager/shell/MyXTPEditListBox.h"

namespace {

using namespace vxm::cmd;

constexpr int kTickMs = 50;
// Far below any of the jobs' lengths on the GUI thread, well above a busy machine's timer jitter.
constexpr qint64 kLongestGapMs = 600;

// Counts a 50 ms timer's ticks and keeps the longest gap between two.
class CTickWatch {
public:
  CTickWatch() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.elapsed();
      m_longest = std::max(m_longest, now - m_last);
      m_last = now;
      ++m_ticks;
    });
  }
  void Start() {
    m_clock.start();
    m_last = 0;
    m_timer.start(kTickMs);
  }
  // Stops; the gap since the last tick counts too.
  void Stop() {
    m_longest = std::max(m_longest, m_clock.elapsed() - m_last);
    m_timer.stop();
  }
  int Ticks() const { return m_ticks; }
  qint64 Longest() const { return m_longest; }
  qint64 Elapsed() const { return m_clock.elapsed(); }

private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
  int m_ticks = 0;
};

class CGuiThreadFreeTest : public CRunningManagerEnv {
protected:
  void TearDown() override {
    CRunningManagerEnv::TearDown();
    if (!m_shm.empty()) vxmtest::RemoveTree(m_shm);
  }
  // A folder of this test on /dev/shm when that is a tmpfs; "" otherwise.
  std::string TmpfsFolder() {
    struct statfs fs {};
    if (statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) return {};
    char name[] = "/dev/shm/vxmtest-XXXXXX";
    if (!mkdtemp(name)) return {};
    m_shm = std::string(name) + "/";
    return m_shm;
  }
  // The entry of the popup menu that shows next whose data is `command`.
  static void ChooseInNextPopup(int command, int tries = 500) {
    QTimer::singleShot(10, [=] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) {
        if (tries > 0) ChooseInNextPopup(command, tries - 1);
        return;
      }
      for (QAction* action : menu->actions()) {
        if (action->data().toInt() != command) continue;
        menu->close();
        action->trigger();
        return;
      }
      menu->close();
    });
  }

  // A disk folder of 200 subfolders holding 100 of 20,000 songs each, one file
  // in each of the parts in turn (their IDs follow each other); its ID.
  int64_t FillArchive() {
    constexpr int kParts = 200;
    const int64_t disk = Folder(32, 1, "Archive", 4, Root());
    std::vector<int64_t> parts;
    for (int part = 0; part < kParts; ++part) parts.push_back(Folder(32, disk, "Part " + std::to_string(part), 5));
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
        "INSERT INTO Files (Type, Subtype, Path, Title, SortTitle, FileName, DateAdded) "
        "SELECT 10, 0, '" + Root() + "song' || i || '.mp3', 'Song ' || i, 'Song ' || i, 'song' || i, 0 FROM n";
    EXPECT_EQ(CDBFuncs::SQLExecute(Db().Handle(), fill.c_str()), SQLITE_DONE);
    const std::string link = "INSERT INTO FilesToFolders (FileID, FolderID) SELECT ID, " + std::to_string(parts[0]) +
                             " + (ID % " + std::to_string(kParts) + ") FROM Files";
    EXPECT_EQ(CDBFuncs::SQLExecute(Db().Handle(), link.c_str()), SQLITE_DONE);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 20000);
    return disk;
  }

  std::string m_shm;
};

TEST_F(CGuiThreadFreeTest, CopyingALargeFilmFromItsPropertiesKeepsTheWindowAnswering) {
  const std::string tmpfs = TmpfsFolder();
  if (tmpfs.empty()) GTEST_SKIP() << "/dev/shm is no tmpfs here";
  const std::string film = tmpfs + "film.mkv";
  constexpr off_t kSize = off_t{2} << 30;
  {
    const int fd = open(film.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);  // sparse: costs no memory
    close(fd);
  }
  const std::string target = Root() + "copies/";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  const int64_t films = Folder(30, 1, "Films");
  File("Film", films, 11, film);
  Start();
  ClickFolder(films);
  ClickRow(0);

  CTickWatch watch;
  bool copied = false;
  // What the copy's progress dialog shows while it copies.
  QString title, label;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()); progress && title.isEmpty()) {
      title = progress->windowTitle();
      label = progress->labelText();
    }
  });
  look.start(20);
  OnNextDialog<CDlgFile>([&](CDlgFile& dialog) {
    OnNextDialog<QFileDialog>([&](QFileDialog& chooser) {
      chooser.setDirectory(QString::fromStdString(target));
      watch.Start();  // the copy starts when the chooser closes
      ClickAccept(chooser);
    });
    ChooseInNextPopup(CDlgFile::kCopyTo);
    QTest::mouseClick(dialog.ActionsButton(), Qt::LeftButton);
    watch.Stop();
    struct stat st {};
    copied = stat((target + "film.mkv").c_str(), &st) == 0 && st.st_size == kSize;
    dialog.reject();
  });
  PressKey(List().Report(), Qt::Key_F3);
  look.stop();
  unlink((target + "film.mkv").c_str());
  EXPECT_TRUE(copied);
  // Named as the other windows are, with the file it copies and where to.
  EXPECT_EQ(title, QStringLiteral("Vexmira Media"));
  EXPECT_EQ(label.toStdString(), "Copying film.mkv\nto " + target);
  EXPECT_TRUE(Prompt.Requests.empty());
  EXPECT_GE(watch.Ticks(), 4) << "the copy took " << watch.Elapsed() << " ms";
  EXPECT_LT(watch.Longest(), kLongestGapMs);
  // The library is unchanged by a copy.
  EXPECT_EQ(Text("SELECT Path FROM Files WHERE Title='Film'"), film);
}

TEST_F(CGuiThreadFreeTest, DeletingADiskFolderOfTwentyThousandFilesKeepsTheWindowAnswering) {
  const int64_t disk = FillArchive();
  Start();
  ClickFolder(disk);

  CTickWatch watch;
  Prompt.Answers = {102};  // "Delete folder and files"
  watch.Start();
  PressKey(&Tree(), Qt::Key_Delete);
  watch.Stop();
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(561).Text());
  EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(disk)), 0);
  EXPECT_EQ(Tree().FindItem(disk), nullptr);
  EXPECT_GE(watch.Ticks(), 4) << "the delete took " << watch.Elapsed() << " ms";
  EXPECT_LT(watch.Longest(), kLongestGapMs);
}

TEST_F(CGuiThreadFreeTest, TranscodingADiskFolderOfTwentyThousandFilesFromTheTreeKeepsTheWindowAnswering) {
  const int64_t disk = FillArchive();
  Start();
  ClickFolder(disk);

  CTickWatch watch;
  int listed = -1;
  std::set<QString> titles;
  OnNextDialog<CDlgTranscodeFiles>([&](CDlgTranscodeFiles& dialog) {
    watch.Stop();  // the list is shown
    QListWidget* files = dialog.FileList()->List();
    listed = files->count();
    for (int row = 0; row < listed; ++row) titles.insert(files->item(row)->text());
    dialog.reject();
  });
  bool chosen = false;
  OnNextPopup(kTranscode, &chosen, nullptr);
  watch.Start();
  const QPoint at = EntryPoint(disk);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, Tree().viewport()->mapToGlobal(at));
  QApplication::sendEvent(Tree().viewport(), &menu);
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(WaitUntil([&] { return listed >= 0; }, 60000));
  EXPECT_EQ(listed, 20000);
  EXPECT_EQ(titles.size(), 20000u);  // each file once, by its title
  EXPECT_TRUE(titles.count(QStringLiteral("Song 0")) && titles.count(QStringLiteral("Song 19999")));
  EXPECT_TRUE(Prompt.Requests.empty()) << Prompt.Texts();
  std::printf("the list showed after %lld ms, longest gap %lld ms\n", static_cast<long long>(watch.Elapsed()),
              static_cast<long long>(watch.Longest()));
  EXPECT_GE(watch.Ticks(), 2) << "the list took " << watch.Elapsed() << " ms";
  EXPECT_LT(watch.Longest(), kLongestGapMs);
}

TEST_F(CGuiThreadFreeTest, AddingAFileWhoseReadsStallKeepsTheWindowAnswering) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
  ASSERT_FALSE(tone.empty());
  const std::string bytes = vxmtest::ReadFile(tone);
  ASSERT_LT(bytes.size(), 60000u);  // fits the pipe at once
  const std::string stall = Root() + "stall.mp3";
  ASSERT_EQ(mkfifo(stall.c_str(), 0600), 0);  // a read waits for a writer, like a stalled mount
  const int64_t music = Folder(30, 1, "Music Box");
  Start();
  ClickFolder(music);

  CTickWatch watch;
  std::thread releaser;
  std::atomic<bool> written{false}, renamed{false};
  OnNextDialog<QFileDialog>([&](QFileDialog& chooser) {
    QTimer::singleShot(0, &chooser, &QDialog::reject);
    OnNextDialog<CDlgAddFile>([&](CDlgAddFile& dialog) {
      dialog.FileEdit()->setText(QString::fromStdString(stall));
      watch.Start();
      // After a second of stalling, the file gets its bytes and the path a plain
      // file (from a thread of its own: a blocked window runs no timer).
      releaser = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int fd = open(stall.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds once the reader waits
        written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        renamed = rename(tone.c_str(), stall.c_str()) == 0;  // later reads find a plain file
        if (fd >= 0) close(fd);
      });
      QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
      if (dialog.isVisible()) dialog.reject();  // refused: the test fails below
    });
  });
  const bool chosen = ChooseFromMenuBar(kAddFile);
  watch.Stop();
  if (releaser.joinable()) releaser.join();
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(written) << "nobody was reading";
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(Prompt.Requests.empty());
  EXPECT_GE(watch.Elapsed(), 1000);
  EXPECT_GE(watch.Ticks(), 10);
  EXPECT_LT(watch.Longest(), kLongestGapMs);
  const int64_t id = Number("SELECT ID FROM Files WHERE Path='" + stall + "'");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Number("SELECT Type FROM Files WHERE ID=" + std::to_string(id)), 10);
  EXPECT_EQ(Links(music), 1);
}

}  // namespace
