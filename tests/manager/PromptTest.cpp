// The prompt of the program: Qt dialogs answering with the designed choice
// ids, clicked and keyed as a person would, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLinkButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include "manager/shell/QtPrompt.h"

namespace {

using namespace vxm::prompt;

// Runs `act` on the dialog once it is shown; gives up (closing it) after 20 s.
int AskAndAct(const CPromptRequest& request, std::function<void(QMessageBox*)> act) {
  // Ask returns only once the dialog has been answered, so the timer must be connected and running
  // before the call; its ticks then arrive in the dialog's own event loop.
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  bool done = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (done) return;
    if (box && box->isVisible()) {
      // Set before act runs, because act may process events itself (QTest::keyClick does) and a
      // tick arriving there would otherwise run it a second time on the same box.
      done = true;
      act(box);
    } else if (clock.elapsed() > 20000 && box) {
      done = true;
      box->done(0);
    }
  });
  poll.start(10);
  CQtPrompt prompt;
  return prompt.Ask(request);
}

QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons()) {
    // Qt marks the mnemonic inside the caption, so "&Yes" has to match "Yes"; text() returns a
    // copy, and the button keeps its own caption. A caption that no button has gives nullptr.
    if (button->text().remove(u'&') == text) return button;
  }
  return nullptr;
}

CPromptRequest Question() {
  CPromptRequest request;
  request.mainInstruction = QStringLiteral("A folder with this title exists");
  request.content = QStringLiteral("What now?");
  request.mainIcon = kIconQuestion;
  // In each link the text before the line break becomes the caption and the rest the description.
  // The ids run on from kFirstLinkId in list order, so the link at index 1 answers kFirstLinkId +
  // 1.
  request.links = {{kFirstLinkId, QStringLiteral("Use the title\nAs it is")},
                   {kFirstLinkId + 1, QStringLiteral("Rename\nTo the first free title")}};
  request.commonButtons = kButtonCancel;
  return request;
}

TEST(QtPrompt, CommandLinksAnswerWithTheirIds) {
  for (int pick : {0, 1}) {
    const int answer = AskAndAct(Question(), [pick](QMessageBox* box) {
      int seen = 0;
      for (QAbstractButton* button : box->buttons()) {
        auto* link = qobject_cast<QCommandLinkButton*>(button);
        // Cancel is among the buttons too, but the cast gives null for it and seen does not
        // advance. For pick 1 the first link compares 0 and the second compares 1, which is
        // clicked.
        if (link && seen++ == pick) {
          EXPECT_EQ(link->description(), pick == 0 ? QStringLiteral("As it is") : QStringLiteral("To the first free title"));
          link->click();
        }
      }
    });
    EXPECT_EQ(answer, kFirstLinkId + pick);
  }
}

// buttons is a mask of kButton flags, while answer is one of the separate kId values; click is the
// caption without its mnemonic mark.
struct SButtonCase {
  int buttons;
  const char* click;
  int answer;
};

TEST(QtPrompt, CommonButtonsAnswerWithTheirIds) {
  const SButtonCase cases[] = {
      {kButtonYes | kButtonNo | kButtonCancel, "Yes", kIdYes},
      {kButtonYes | kButtonNo | kButtonCancel, "No", kIdNo},
      {kButtonYes | kButtonNo | kButtonCancel, "Cancel", kIdCancel},
      {kButtonOk, "OK", kIdOk},
      {kButtonOk | kButtonCancel, "OK", kIdOk},
      {kButtonRetry | kButtonCancel, "Retry", kIdRetry},
  };
  for (const SButtonCase& c : cases) {
    const CPromptRequest request = CPromptRequest::MessageBox(nullptr, QStringLiteral("Delete?"), kIconWarning, c.buttons);
    const int answer = AskAndAct(request, [&](QMessageBox* box) {
      QAbstractButton* button = ButtonWithText(box, QString::fromLatin1(c.click));
      ASSERT_NE(button, nullptr) << c.click;
      button->click();
    });
    EXPECT_EQ(answer, c.answer) << c.click;
  }
}

TEST(QtPrompt, EscapeCancelsOnlyWhereAllowed) {
  CPromptRequest allowed = CPromptRequest::Error(nullptr, QStringLiteral("Could not move"), QString(), true);
  EXPECT_EQ(AskAndAct(allowed, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }), kIdCancel);

  // Without it, Escape and closing leave the dialog up; only its button ends it.
  CPromptRequest refused = CPromptRequest::Error(nullptr, QStringLiteral("Could not move"), QString(), false);
  // Key and close are handled synchronously, so the visibility check already sees their effect.
  // The OK click must come last, as it is what ends the dialog.
  const int answer = AskAndAct(refused, [](QMessageBox* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    box->close();
    EXPECT_TRUE(box->isVisible());
    ButtonWithText(box, QStringLiteral("OK"))->click();
  });
  EXPECT_EQ(answer, kIdOk);
}

// Texts may carry outside values (a downloaded version): shown as they are,
// never read as markup.
TEST(QtPrompt, TextsAreShownAsPlainText) {
  CPromptRequest request;
  request.mainInstruction = QStringLiteral("There is a new version <b>9</b><img src=x> available!");
  request.content = QStringLiteral("You are using version <i>1.0</i>");
  request.mainIcon = kIconInformation;
  request.commonButtons = kButtonOk;
  // Both start as AutoText so that a label that is not found fails the PlainText checks below
  // instead of passing unnoticed.
  Qt::TextFormat instruction = Qt::AutoText;
  Qt::TextFormat content = Qt::AutoText;
  QString shown;
  const int answer = AskAndAct(request, [&](QMessageBox* box) {
    // These are the object names Qt gives the labels of a message box. Format and text are copied
    // out here because the labels belong to the box.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      instruction = label->textFormat();
      shown = label->text();
    }
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
      content = label->textFormat();
    ButtonWithText(box, QStringLiteral("OK"))->click();
  });
  EXPECT_EQ(answer, kIdOk);
  EXPECT_EQ(instruction, Qt::PlainText);
  EXPECT_EQ(content, Qt::PlainText);
  // QLabel::text() returns the source string in either format, so this shows that nothing was
  // stripped or escaped, while the format checks above show that the tags are not interpreted.
  EXPECT_EQ(shown, request.mainInstruction);
}

}  // namespace
