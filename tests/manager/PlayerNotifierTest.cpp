// The remote player's notifier: calls from worker threads reach the prompt
// and the views on the user-interface thread only; the search-port question.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <thread>

#include "ManagerTestEnv.h"
#include "manager/player/PlayerNotifier.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"

namespace {

// Checks that a notifier called from a worker thread hands its work to the user-interface thread,
// and that the search-port question gives its answer back to whichever thread asked. The test
// thread plays the user-interface thread: what a worker calls stays queued until Pump runs the
// event loop here. The prompt and the signal receivers record what arrives, and the tests compare
// those records after pumping. Calls that do not wait let the worker be joined first; a question
// that waits for an answer needs the loop before the join.
class PlayerNotifierTest : public CManagerTestEnv {
protected:
  // Runs the event loop until `done` or 20 s passed.
  template <class Done>
  static void Pump(Done done) {
    // Running out of time is not reported here, so the caller has to assert the condition again
    // afterwards.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
  }
};

TEST_F(PlayerNotifierTest, ErrorsFromAWorkerAreAskedOnTheGuiThread) {
  QWidget owner;
  CPlayerNotifier notifier(&owner);
  std::thread worker([&] {
    notifier.ShowError(593, 594, "");
    notifier.ShowError(599, 0, "10.254.1.1");
  });
  // The join can only return because ShowError does not wait for this thread, which runs no events
  // meanwhile.
  worker.join();
  EXPECT_TRUE(Prompt.Requests.empty());  // nothing was asked on the worker
  Pump([&] { return Prompt.Requests.size() >= 2; });
  ASSERT_EQ(Prompt.Requests.size(), 2u);
  const struct {
    int instruction;
    QString content;
  } kExpected[] = {{593, CMsg(594)}, {599, QStringLiteral("10.254.1.1")}};
  for (size_t i = 0; i < 2; ++i) {
    const CPromptRequest& request = Prompt.Requests[i];
    EXPECT_EQ(request.mainInstruction, CMsg(kExpected[i].instruction).Text());
    EXPECT_EQ(request.content, kExpected[i].content);
    EXPECT_EQ(request.mainIcon, vxm::prompt::kIconError);
    EXPECT_EQ(request.parent, &owner);
    EXPECT_TRUE(request.allowCancel);
  }
  EXPECT_NE(CMsg(597).Text(), QStringLiteral("???"));
  EXPECT_NE(CMsg(598).Text(), QStringLiteral("???"));
}

TEST_F(PlayerNotifierTest, RowStatesAndCommandEndsArriveOnTheGuiThread) {
  CPlayerNotifier notifier(nullptr);
  QObject receiver;
  // No lock is needed: the receiver is the connections' context, so both lambdas run on the thread
  // that created it.
  std::vector<QString> seen;
  std::atomic<bool> wrongThread{false};
  QObject::connect(&notifier, &CPlayerNotifier::fileStatusChanged, &receiver, [&](qint64 d, qint64 f, int s) {
    wrongThread = wrongThread || QThread::currentThread() != receiver.thread();
    seen.push_back(QStringLiteral("%1/%2=%3").arg(d).arg(f).arg(s));
  });
  QObject::connect(&notifier, &CPlayerNotifier::playerChanged, &receiver, [&](qint64 d) {
    wrongThread = wrongThread || QThread::currentThread() != receiver.thread();
    seen.push_back(QStringLiteral("changed %1").arg(d));
  });
  std::thread worker([&] {
    notifier.SetFileStatus(3, 11, 2);
    notifier.PlayerChanged(3);
    notifier.SetFileStatus(3, 11, 0);
  });
  worker.join();
  Pump([&] { return seen.size() >= 3; });
  // The order is that of the worker's calls, kept across two different signals.
  EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("3/11=2"), QStringLiteral("changed 3"), QStringLiteral("3/11=0")}));
  EXPECT_FALSE(wrongThread);
}

TEST_F(PlayerNotifierTest, LoopPreferenceIsOnUnlessTurnedOff) {
  CPlayerNotifier notifier(nullptr);
  // Nothing has been written to the profile yet, so this is the default.
  EXPECT_TRUE(notifier.LoopPlayback());
  CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("loopRemotePlayerPlayback"), 0);
  EXPECT_FALSE(notifier.LoopPlayback());
  CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("loopRemotePlayerPlayback"), 1);
  EXPECT_TRUE(notifier.LoopPlayback());
}

TEST_F(PlayerNotifierTest, SearchPortQuestionOffersRetryOrAnotherPort) {
  QWidget owner;
  // The answers are used up in order: the first question gets 102, the one from the other thread
  // 101.
  Prompt.Answers = {102, 101};
  EXPECT_EQ(AskSearchPort(&owner, 4242), 102);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  const CPromptRequest& request = Prompt.Requests[0];
  EXPECT_EQ(request.mainInstruction, CMsg(778).Text());
  EXPECT_EQ(request.content, CMsg(777).Text() + QStringLiteral(": 4242"));
  EXPECT_EQ(request.mainIcon, vxm::prompt::kIconWarning);
  EXPECT_FALSE(request.allowCancel);
  ASSERT_EQ(request.links.size(), 2u);
  EXPECT_EQ(request.links[0].id, 101);
  EXPECT_EQ(request.links[0].text, CMsg(779).Text());
  EXPECT_EQ(request.links[1].id, 102);
  EXPECT_EQ(request.links[1].text, CMsg(780).Text());
  // From the control point's start on another thread: asked on the GUI thread.
  std::atomic<int> answer{0};
  std::thread starter([&] { answer = AskSearchPort(&owner, 4243); });
  // Pumping must come before the join: the starter waits for an answer that only this thread's
  // event loop can bring, so joining first would never end.
  Pump([&] { return answer != 0; });
  starter.join();
  EXPECT_EQ(answer, 101);
  ASSERT_EQ(Prompt.Requests.size(), 2u);
  EXPECT_EQ(Prompt.Requests[1].content, CMsg(777).Text() + QStringLiteral(": 4243"));
}

}  // namespace
