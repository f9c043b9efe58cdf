// Posts from worker threads reach their window on the GUI thread as queued
// events; a window destroyed meanwhile receives nothing and nothing crashes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/WindowNotifier.h"

namespace {

// Counts the registered messages it receives and where they arrive.
class CCountingWindow : public QObject {
public:
  // Both registered types are counted and consumed by returning true; other events go on to
  // QObject. The thread check compares the delivering thread with the application's own, so a
  // direct call from a worker would show up in offGuiThread.
  bool event(QEvent* event) override {
    if (event->type() == CRegisteredMessages::UpdateFolders()) {
      ++folders;
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offGuiThread;
      return true;
    }
    if (event->type() == CRegisteredMessages::UpdateDevices()) {
      ++devices;
      return true;
    }
    return QObject::event(event);
  }
  // Plain integers are enough because delivery belongs on the GUI thread, where the test also
  // reads them.
  int folders = 0;
  int devices = 0;
  int offGuiThread = 0;
};

TEST(RegisteredMessages, OneTypePerName) {
  const QEvent::Type folders = CRegisteredMessages::UpdateFolders();
  // Registering a name again gives back its first type, so separate callers agree on a type by
  // name alone.
  EXPECT_EQ(CRegisteredMessages::Register("VexmiraMediaServer_msgUpdateFolders"), folders);
  EXPECT_NE(CRegisteredMessages::UpdateDevices(), folders);
  EXPECT_NE(CRegisteredMessages::WelcomeDialog(), CRegisteredMessages::UpdateDevices());
  // Qt keeps the values below QEvent::User for its own events.
  EXPECT_GE(static_cast<int>(folders), static_cast<int>(QEvent::User));
  EXPECT_EQ(CRegisteredMessages::Register("another"), CRegisteredMessages::Register("another"));
  CRegisteredMessages::Post(nullptr, folders);  // no window yet: dropped
}

// Eight threads post 10000 events to each of two windows, and one window is destroyed midway. The
// other must still get all 80000, each on the GUI thread.
TEST(WindowNotifier, ThreadsPostToTheGuiThreadAndAClosedWindowGetsNothing) {
  constexpr int kThreads = 8;
  constexpr int kPosts = 10000;
  CCountingWindow kept;
  // On the heap so it can be destroyed during the run, while the first window lives to the end of
  // the test.
  auto closing = std::make_unique<CCountingWindow>();
  QPointer<CCountingWindow> closingGuard(closing.get());
  CWindowNotifier toKept(&kept);
  CWindowNotifier toClosing(closing.get());

  std::atomic<int> started{0};
  std::atomic<int> halfway{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ++started;
      for (int i = 0; i < kPosts; ++i) {
        toKept.Post(CRegisteredMessages::kUpdateFolders);
        toClosing.Post(CRegisteredMessages::kUpdateFolders);
        // True once per thread, at i = 5000, so halfway reaches 8 when each thread has made 5001
        // posts to each window.
        if (i == kPosts / 2) ++halfway;
      }
    });
  }
  // Close the second window while every thread is still posting to it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return halfway.load() == kThreads; }, 30000));
  QCoreApplication::processEvents();
  // Destroyed on the GUI thread, where its events are delivered; Qt discards events still queued
  // for a destroyed object.
  closing.reset();
  EXPECT_TRUE(closingGuard.isNull());
  EXPECT_FALSE(toClosing.HasTarget());
  for (std::thread& thread : threads) thread.join();

  // Waiting runs the event loop, which delivers what the threads have queued.
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept.folders == kThreads * kPosts; }, 60000)) << kept.folders;
  EXPECT_EQ(kept.offGuiThread, 0);
  toKept.Post(QEvent::Type(CRegisteredMessages::UpdateDevices()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept.devices == 1; }, 10000));
  QCoreApplication::processEvents();
  // Counted again after another round of events, so a post delivered twice would be noticed.
  EXPECT_EQ(kept.folders, kThreads * kPosts);
  toClosing.Post(CRegisteredMessages::kUpdateFolders);  // after the window: nothing
}

}  // namespace
