/*
 * A fixed-width line edit that keeps Escape and Delete from window shortcuts while it has the
 * focus; event() claims the key first, then keyPressEvent() acts on it.
 */
#include "manager/shell/QuickFilterEdit.h"

#include <QKeyEvent>

#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kWidth = 120;
}

CQuickFilterEdit::CQuickFilterEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("quickFilter"));
  setFixedWidth(kWidth);
  setClearButtonEnabled(true);
  Retranslate();
}

void CQuickFilterEdit::Retranslate() { setPlaceholderText(CMsg(741)); }

bool CQuickFilterEdit::event(QEvent* event) {
  // Escape and Delete belong to the box while it has the focus.
  if (event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Delete) {
      // Accepting the override makes Qt deliver the key as an ordinary key press.
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void CQuickFilterEdit::keyPressEvent(QKeyEvent* event) {
  // Consumed even when the box is already empty, so Escape does not travel on to the parent.
  if (event->key() == Qt::Key_Escape) {
    clear();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}
