/*
 * Puts a three-dot action at the right end of a line edit; triggering it runs a modal dialog on
 * m_value, and an accepted text goes back there without any signal to the owner.
 */
#include "manager/shell/MyBrowseEdit.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include "manager/dialogs/DlgEdit.h"

namespace {

// Three dots, the usual sign of a button that opens a dialog.
QIcon BrowseIcon(const QColor& ink) {
  QIcon icon;
  for (int side : {16, 32}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the pixmap: at side 32 the factor is 2, so the first dot's centre
    // moves from x 3.5 to 7.
    painter.scale(side / 16.0, side / 16.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    for (int i = 0; i < 3; ++i) painter.drawEllipse(QPointF(3.5 + i * 4.5, 10.5), 1.4, 1.4);
    // Painting must be finished before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

CMyBrowseEdit::CMyBrowseEdit(QWidget* parent)
    : QLineEdit(parent), m_browse(addAction(BrowseIcon(palette().color(QPalette::Text)), TrailingPosition)) {
  m_browse->setObjectName(QStringLiteral("browse"));
  m_browse->setToolTip(QCoreApplication::translate("MyBrowseEdit", "Edit..."));
  connect(m_browse, &QAction::triggered, this, &CMyBrowseEdit::OnBrowse);
}

CMyBrowseEdit::~CMyBrowseEdit() = default;

void CMyBrowseEdit::OnBrowse() {
  CDlgEdit dialog(window(), m_value);
  if (dialog.exec() == QDialog::Accepted) m_value = dialog.Text();
}
