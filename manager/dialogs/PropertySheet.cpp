/*
 * Runs a sheet of lazily made pages. Tree clicks and the first show both lead to SetActivePage,
 * which asks the old page for leave, makes the new one if needed and brings it to the front.
 * m_active is -1 until a page has been shown; the tree's selection is kept in step with it.
 */
#include "manager/dialogs/PropertySheet.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manager/dialogs/PropertyPage.h"
#include "manager/shell/WindowHelpers.h"

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_navigator(std::make_unique<CPropertySheetNavigator>()) {
  setWindowTitle(caption);
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("sheetNavigator"));
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(false);
  m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
  m_tree->setMinimumWidth(150);
  m_tree->setMaximumWidth(220);
  m_stack = new QStackedWidget(this);
  // Pages are made as they are first shown: their sizes must not grow the sheet while paging.
  m_stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
  m_helpButton = help;
  help->hide();
  connect(buttons, &QDialogButtonBox::accepted, this, &CPropertySheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPropertySheet::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { ShowHelp(m_helpContext); });
  // The help key works even while the button is hidden, so the context is tested here.
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, [this] {
    if (m_helpContext != 0) ShowHelp(m_helpContext);
  });
  connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CPropertySheet::OnTreeSelection);

  auto* body = new QHBoxLayout;
  body->addWidget(m_tree);
  body->addWidget(m_stack, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(buttons);
}

CPropertySheet::~CPropertySheet() = default;

int CPropertySheet::AddPage(const QString& caption, PageFactory factory) {
  m_pages.push_back({caption, std::move(factory), nullptr});
  return PageCount() - 1;
}

QString CPropertySheet::PageCaption(int index) const {
  return index >= 0 && index < PageCount() ? m_pages[index].caption : QString();
}

CPropertyPage* CPropertySheet::Page(int index) const {
  return index >= 0 && index < PageCount() ? m_pages[index].page : nullptr;
}

void CPropertySheet::SetNavigator(std::unique_ptr<CPropertySheetNavigator> navigator) {
  if (navigator) m_navigator = std::move(navigator);
}

void CPropertySheet::SetHelpContext(int context) {
  m_helpContext = context;
  m_helpButton->setVisible(context != 0);
}

void CPropertySheet::BuildTree() {
  if (m_treeBuilt) return;
  // Set before the tree is filled: a selection made by the navigator would come back here through
  // OnTreeSelection and SetActivePage.
  m_treeBuilt = true;
  m_tree->clear();
  m_navigator->CreateTree(*m_tree, *this);
}

bool CPropertySheet::SetActivePage(int index) {
  BuildTree();
  if (index < 0 || index >= PageCount()) return false;
  if (index == m_active) return true;
  // On the first call m_active is -1, Page gives null and nobody is asked.
  if (CPropertyPage* current = Page(m_active); current && !current->OnKillActive()) {
    // A click has already moved the tree's selection, so it is put back on the page that stays.
    SelectTreeItem(m_active);
    return false;
  }
  // This reference points into m_pages, so a factory or OnCreate must not add pages: the vector
  // could reallocate.
  SPage& entry = m_pages[index];
  if (!entry.page) {
    entry.page = entry.factory ? entry.factory() : nullptr;
    if (!entry.page) entry.page = new CPropertyPage;
    // Set before OnCreate, so that the page can use Sheet() while building its controls.
    entry.page->m_sheet = this;
    // A page taller than the sheet scrolls: its rows keep their heights.
    auto* scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(entry.page);
    entry.frame = scroll;
    m_stack->addWidget(scroll);
    entry.page->OnCreate();
  }
  m_active = index;
  m_stack->setCurrentWidget(entry.frame);
  SelectTreeItem(index);
  entry.page->OnSetActive();
  return true;
}

void CPropertySheet::SelectTreeItem(int index) {
  QTreeWidgetItem* item = CPropertySheetNavigator::ItemOfPage(*m_tree, index);
  if (!item || m_tree->currentItem() == item) return;
  // Otherwise the new selection would re-enter SetActivePage through OnTreeSelection.
  const QSignalBlocker quiet(m_tree);
  m_tree->setCurrentItem(item);
}

void CPropertySheet::OnTreeSelection() {
  const QTreeWidgetItem* item = m_tree->currentItem();
  if (item) SetActivePage(item->data(0, CPropertySheetNavigator::kPageRole).toInt());
}

void CPropertySheet::showEvent(QShowEvent* event) {
  if (m_active < 0) {
    SetActivePage(0);
    // One size for every page: the first page's, at least the sheet's least.
    const QSize page = Page(m_active) ? Page(m_active)->sizeHint() : QSize();
    // With a 220 wide tree and a 600 wide page, 220 + 600 + 40 = 860 beats the least width of 760.
    resize(std::max({width(), kLeastWidth, m_tree->width() + page.width() + 40}),
           std::max({height(), kLeastHeight, page.height() + 80}));
  }
  QDialog::showEvent(event);
}

void CPropertySheet::accept() {
  if (CPropertyPage* current = Page(m_active); current && !current->OnKillActive()) return;
  for (int index = 0; index < PageCount(); ++index) {
    CPropertyPage* page = m_pages[index].page;
    if (!page || page->OnApply()) continue;
    // Pages before this one have already applied; this class doesn't undo them, so a derived sheet
    // that needs all or nothing must wrap accept, as CPSOptions does.
    SetActivePage(index);
    return;
  }
  // A false result keeps the sheet open although every made page has applied.
  if (!OnApplied()) return;
  QDialog::accept();
}
