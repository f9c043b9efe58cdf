/*
 * Turns a prompt request into a modal Qt message box and maps the button pressed back to a choice
 * id. Ask adds the links, then the common buttons, and records each button's id in a hash; once
 * the box closes it looks up the clicked button there. The box subclass decides whether Escape and
 * the close button may leave the box, and its cancelled flag is checked before the clicked button.
 */
#include "manager/shell/QtPrompt.h"

#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "manager/shell/WindowHelpers.h"

namespace {

using namespace vxm::prompt;

struct CCommonButton {
  int flag;
  int id;
  QMessageBox::StandardButton button;
};
constexpr CCommonButton kCommonButtons[] = {
    {kButtonOk, kIdOk, QMessageBox::Ok},          {kButtonYes, kIdYes, QMessageBox::Yes},
    {kButtonNo, kIdNo, QMessageBox::No},          {kButtonRetry, kIdRetry, QMessageBox::Retry},
    {kButtonCancel, kIdCancel, QMessageBox::Cancel}, {kButtonClose, kIdClose, QMessageBox::Close},
};

QMessageBox::Icon IconOf(int icon) {
  switch (icon) {
    case kIconWarning: return QMessageBox::Warning;
    case kIconError: return QMessageBox::Critical;
    case kIconInformation:
    case kIconShield: return QMessageBox::Information;
    case kIconQuestion: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

// A message box that Escape and the close button leave, as a cancel, only
// when the request allows it.
bool IsCommonAnswer(int id, int buttons) {
  // With buttons 0x09 (OK and Cancel), id 2 matches the Cancel row, while id 6 does not count
  // because the Yes flag is not set.
  for (const CCommonButton& common : kCommonButtons)
    if ((buttons & common.flag) && common.id == id) return true;
  return false;
}

class CTaskBox : public QMessageBox {
public:
  explicit CTaskBox(QWidget* parent, bool allowCancel) : QMessageBox(parent), m_allowCancel(allowCancel) {}
  bool Cancelled() const { return m_cancelled; }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    // When cancelling is not allowed, Escape matches neither branch and is swallowed, so the base
    // class never acts on it.
    if (event->key() != Qt::Key_Escape) {
      QMessageBox::keyPressEvent(event);
    } else if (m_allowCancel) {
      // reject() presses no button, so this flag is what tells Ask about the cancel.
      m_cancelled = true;
      reject();
    }
  }
  void closeEvent(QCloseEvent* event) override {
    if (!m_allowCancel) {
      event->ignore();
      return;
    }
    m_cancelled = true;
    event->accept();
    reject();
  }

private:
  bool m_allowCancel;
  bool m_cancelled = false;
};

}  // namespace

int CQtPrompt::Ask(const CPromptRequest& request) {
  CTaskBox box(request.parent, request.allowCancel);
  box.setWindowTitle(request.windowTitle.isEmpty() ? ProgramTitle() : request.windowTitle);
  box.setIcon(IconOf(request.mainIcon));
  // Texts may carry outside values (a downloaded version, a file name): never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(request.mainInstruction);
  box.setInformativeText(request.content);
  // Qt creates this label only for a non-empty informative text, so the lookup has to follow
  // setInformativeText() and may find nothing.
  if (auto* content = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    content->setTextFormat(Qt::PlainText);
  QHash<QAbstractButton*, int> ids;
  for (const CPromptLink& link : request.links) {
    // A link that answers as a common button shown beside it ("Cancel" and
    // the Cancel button) would say the same twice: the button stays alone.
    if (IsCommonAnswer(link.id, request.commonButtons)) continue;
    // "Install\nRestarts the server" gives the title "Install" and the note "Restarts the server";
    // text without a break is all title.
    const qsizetype lineBreak = link.text.indexOf(u'\n');
    auto* button = new QCommandLinkButton(lineBreak < 0 ? link.text : link.text.left(lineBreak).trimmed(),
                                          lineBreak < 0 ? QString() : link.text.mid(lineBreak + 1).trimmed());
    box.addButton(button, QMessageBox::AcceptRole);
    ids.insert(button, link.id);
  }
  for (const CCommonButton& common : kCommonButtons) {
    if (request.commonButtons & common.flag) ids.insert(box.addButton(common.button), common.id);
  }
  // A request without buttons or links still needs an answer that the hash knows.
  if (ids.isEmpty()) ids.insert(box.addButton(QMessageBox::Ok), kIdOk);
  // Command links are push buttons too, so a link can be the default.
  for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
    if (it.value() == request.defaultId) {
      if (auto* push = qobject_cast<QPushButton*>(it.key())) box.setDefaultButton(push);
    }
  }
  box.exec();
  if (box.Cancelled()) return kIdCancel;
  const auto found = ids.constFind(box.clickedButton());
  return found == ids.cend() ? kIdCancel : found.value();
}
