/*
 * Checks folder titles against the main database and, when a sibling has the title, offers the
 * user a numbered one instead. CheckTitle lets a stored folder keep its own title and hands every
 * other case to OfferUniqueTitle, which puts its questions to the IFolderTitles it was given, so
 * the same offer works over the library or another source.
 */
#include "manager/dialogs/FolderTitles.h"

#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/library/DBItemFolder.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int kTitleTaken = 336;
constexpr int kRenameLink = 334;
constexpr int kCancelLink = 335;
constexpr int kMaxNumber = 100000;  // bounds the search on a broken library

}  // namespace

bool CFolderTitles::TitleExists(const QString& title, int64_t parentId) {
  CDB* db = CDB::GetDB(false);
  // Without an open database no title counts as taken, so the caller goes on without an offer.
  if (!db || !db->IsOpen()) return false;
  const std::string text = title.toStdString();
  if (db->GetFolderID(text, parentId) > 0) return true;
  // Parent 0 stands for the root's children.
  std::unique_ptr<CDBItemFolder> root;
  return parentId == 0 && db->GetRootFolder(root) && root && db->GetFolderID(text, root->ID) > 0;
}

QString CFolderTitles::GetUniqueTitle(const QString& title, int64_t parentId) {
  QString candidate;
  // Numbering starts at 2: with "Rock (2)" taken and "Rock (3)" free, the result is "Rock (3)".
  for (int n = 2; n < kMaxNumber; ++n) {
    candidate = QStringLiteral("%1 (%2)").arg(title).arg(n);
    if (!TitleExists(candidate, parentId)) break;
  }
  return candidate;
}

bool CFolderTitles::CheckTitle(QWidget* parent, IFolderTitles& titles, bool isNew, int64_t parentId,
                               const QString& startTitle, QString& title) {
  // Without this, changing "rock" to "Rock" would find the folder itself and report its own title
  // as taken.
  if (!isNew && title.compare(startTitle, Qt::CaseInsensitive) == 0) return true;  // its own title
  return OfferUniqueTitle(parent, titles, parentId, title);
}

IFolderTitles& CFolderTitles::Library() {
  static CFolderTitles titles;  // stateless
  return titles;
}

bool CFolderTitles::OfferUniqueTitle(QWidget* parent, IFolderTitles& titles, int64_t parentId, QString& title) {
  if (!titles.TitleExists(title, parentId)) return true;
  const QString unique = titles.GetUniqueTitle(title, parentId);
  CPromptRequest request;
  request.parent = parent;
  request.mainInstruction = CMsg(kTitleTaken);
  request.mainIcon = vxm::prompt::kIconError;
  request.allowCancel = true;
  request.links = {{vxm::prompt::kFirstLinkId, FormatMsg(kRenameLink, {unique})},
                   {vxm::prompt::kIdCancel, CMsg(kCancelLink)}};
  // Every answer but the rename link, the cancel link included, leaves `title` as the user typed
  // it.
  if (ThePrompt().Ask(request) != vxm::prompt::kFirstLinkId) return false;
  title = unique;
  return true;
}
