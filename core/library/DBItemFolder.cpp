#include "core/library/DBItemFolder.h"

std::unique_ptr<CDBItemFolder> CDBItemFolder::Clone() const {
  auto copy = std::make_unique<CDBItemFolder>();
  CopyTo(*copy);
  return copy;
}

void CDBItemFolder::CopyTo(CDBItemFolder& copy) const {
  if (&copy == this) return;
  copy.ID = ID;
  copy.Type = Type;
  copy.Path = Path;
  copy.Title = Title;
  copy.SortTitle = SortTitle;
  copy.Description = Description;
  copy.ThumbnailID = ThumbnailID;
  copy.Parental = Parental;
  copy.ParentID = ParentID;
  copy.FolderOrder = FolderOrder;
  copy.SortAttribute = SortAttribute;
  copy.SortAscending = SortAscending;
  copy.ChildFolderCount = ChildFolderCount;
  copy.ChildFileCount = ChildFileCount;
  copy.Criteria.clear();
  for (const auto& rule : Criteria) copy.Criteria.push_back(rule ? rule->Clone() : nullptr);
  copy.Subtype = Subtype;
  copy.FileExtensions = FileExtensions;
  copy.UpdateType = UpdateType;
  copy.UpdateFrequency = UpdateFrequency;
  copy.UpdateLast = UpdateLast;
  copy.SelectSQL = SelectSQL;
  copy.CountSQL = CountSQL;
  copy.LimitType = LimitType;
  copy.LimitValue = LimitValue;
  copy.ExtraData = ExtraData;
  copy.ProcessSubfolders = ProcessSubfolders;
}
