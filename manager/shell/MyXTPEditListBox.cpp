/*
 * Combines a caption, four tool buttons and a list widget whose current row is the only state the
 * buttons act on. Each button runs the public method of the same purpose, so a host can call those
 * directly with the same effect. Signals of the list and its model lead to UpdateButtons, which
 * keeps the buttons in step even when the host fills or changes the list through List().
 */
#include "manager/shell/MyXTPEditListBox.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Paint = void (*)(QPainter&);

// The toolbar's pictures, drawn on a 16 x 16 grid.
void PaintNew(QPainter& p) {
  p.setPen(QPen(QColor(0x45, 0x4f, 0x5c), 1.2));
  p.setBrush(QColor(0xfa, 0xfa, 0xf7));
  p.drawRect(QRectF(2.5, 5.5, 11, 7));
  p.setPen(QPen(QColor(0x2e, 0x9d, 0x4a), 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12, 1.5), QPointF(12, 6.5));
  p.drawLine(QPointF(9.5, 4), QPointF(14.5, 4));
}

void PaintDelete(QPainter& p) {
  p.setPen(QPen(QColor(0xc6, 0x32, 0x32), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

// The two directions mirror each other about y = 8: the up arrow has its tip at 3, its base at 9
// and its tail at 13, the down arrow 13, 7 and 3.
void PaintArrow(QPainter& p, bool up) {
  QPainterPath path;
  const qreal tip = up ? 3 : 13, base = up ? 9 : 7;
  path.moveTo(8, tip);
  path.lineTo(13, base);
  path.lineTo(10, base);
  path.lineTo(10, up ? 13 : 3);
  path.lineTo(6, up ? 13 : 3);
  path.lineTo(6, base);
  path.lineTo(3, base);
  path.closeSubpath();
  p.setPen(QPen(QColor(0x2f, 0x6f, 0xba).darker(130), 1.0));
  p.setBrush(QColor(0x2f, 0x6f, 0xba));
  p.drawPath(path);
}

void PaintUp(QPainter& p) { PaintArrow(p, true); }
void PaintDown(QPainter& p) { PaintArrow(p, false); }

QIcon Painted(Paint paint) {
  QIcon icon;
  for (int side : {16, 32}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lets the paint functions use 16-unit coordinates for both sizes; at 32 each unit covers two
    // pixels.
    painter.scale(side / 16.0, side / 16.0);
    paint(painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

struct CButtonFace {
  const char* name;
  const char* tip;
  Paint paint;
};
// Must keep the order of EButton, because the constructor stores button i from row i and later
// reaches it by the enum.
constexpr CButtonFace kFaces[] = {
    {"new", "New", PaintNew},
    {"delete", "Delete", PaintDelete},
    {"moveUp", "Move Up", PaintUp},
    {"moveDown", "Move Down", PaintDown},
};

}  // namespace

CMyXTPEditListBox::CMyXTPEditListBox(QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(this)), m_list(new QListWidget(this)) {
  m_list->setObjectName(QStringLiteral("list"));
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(1);
  // The stretch gives the caption all spare width, which pushes the buttons to the right edge.
  bar->addWidget(m_caption, 1);
  for (int i = 0; i < 4; ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(kFaces[i].name));
    button->setToolTip(QCoreApplication::translate("EditListBox", kFaces[i].tip));
    button->setIcon(Painted(kFaces[i].paint));
    button->setAutoRaise(true);
    bar->addWidget(button);
    m_buttons[i] = button;
  }
  connect(m_buttons[kNew], &QToolButton::clicked, this, &CMyXTPEditListBox::NewItem);
  connect(m_buttons[kDelete], &QToolButton::clicked, this, &CMyXTPEditListBox::DeleteItem);
  connect(m_buttons[kMoveUp], &QToolButton::clicked, this, &CMyXTPEditListBox::MoveUp);
  connect(m_buttons[kMoveDown], &QToolButton::clicked, this, &CMyXTPEditListBox::MoveDown);
  connect(m_list, &QListWidget::currentRowChanged, this, &CMyXTPEditListBox::UpdateButtons);
  // Appending below a selected last row leaves the current row unchanged yet makes Move Down
  // possible, so changes in the row count are watched too.
  connect(m_list->model(), &QAbstractItemModel::rowsInserted, this, &CMyXTPEditListBox::UpdateButtons);
  connect(m_list->model(), &QAbstractItemModel::rowsRemoved, this, &CMyXTPEditListBox::UpdateButtons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(bar);
  layout->addWidget(m_list, 1);
  UpdateButtons();
}

CMyXTPEditListBox::~CMyXTPEditListBox() = default;

void CMyXTPEditListBox::SetCaption(const QString& caption) { m_caption->setText(caption); }

void CMyXTPEditListBox::NewItem() {
  m_list->addItem(QString());
  const int row = m_list->count() - 1;
  m_list->setCurrentRow(row);
  // Emitted after the selection, so a handler finds the new entry already current and can fill it.
  Q_EMIT ItemAdded(row);
}

void CMyXTPEditListBox::DeleteItem() {
  const int row = m_list->currentRow();
  if (row < 0) return;
  // takeItem hands ownership to the caller, so the item has to be deleted here.
  delete m_list->takeItem(row);
  // Selects the entry that moved up into the gap, or the new last one: deleting row 2 of 3 selects
  // row 1.
  if (m_list->count() > 0) m_list->setCurrentRow(std::min(row, m_list->count() - 1));
  UpdateButtons();
}

void CMyXTPEditListBox::MoveUp() { Move(-1); }
void CMyXTPEditListBox::MoveDown() { Move(1); }

// The bounds are checked before anything is taken out, so a move past either end changes nothing.
// The same item object is reinserted, which preserves its data. In A, B, C, moving A down takes
// row 0 out and inserts it at 1, giving B, A, C.
void CMyXTPEditListBox::Move(int step) {
  const int row = m_list->currentRow();
  const int target = row + step;
  if (row < 0 || target < 0 || target >= m_list->count()) return;
  QListWidgetItem* item = m_list->takeItem(row);
  m_list->insertItem(target, item);
  m_list->setCurrentRow(target);
}

void CMyXTPEditListBox::UpdateButtons() {
  const int row = m_list->currentRow();
  m_buttons[kDelete]->setEnabled(row >= 0);
  m_buttons[kMoveUp]->setEnabled(row > 0);
  m_buttons[kMoveDown]->setEnabled(row >= 0 && row + 1 < m_list->count());
}
