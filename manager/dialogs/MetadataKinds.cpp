/*
 * Fills a drop-down from one of two tables and finds or reads its selection by the kind stored as
 * item data. Because the row number never stands for a kind, the same two functions serve both
 * orders.
 */
#include "manager/dialogs/MetadataKinds.h"

#include <QComboBox>

#include "core/library/DBMetadata.h"
#include "manager/shell/Msg.h"

namespace {

struct SKindEntry {
  int text;
  int kind;
};

// Both tables hold the same seven entries, so a kind added to one belongs in the other as well.
// Kind 0 stays first, because SelectMetadataKind falls back to row 0.
constexpr SKindEntry kAlbumFirst[] = {{312, 0},
                                      {315, kMetadataAlbum},
                                      {314, kMetadataAlbumArtist},
                                      {313, kMetadataArtist},
                                      {316, kMetadataCreator},
                                      {317, kMetadataGenre},
                                      {318, kMetadataStudio}};
constexpr SKindEntry kArtistFirst[] = {{312, 0},
                                       {313, kMetadataArtist},
                                       {314, kMetadataAlbumArtist},
                                       {315, kMetadataAlbum},
                                       {316, kMetadataCreator},
                                       {317, kMetadataGenre},
                                       {318, kMetadataStudio}};

}  // namespace

void FillMetadataKinds(QComboBox* combo, EMetadataKindOrder order) {
  combo->clear();
  // Takes the table as a reference to an array, which keeps its length known to the loop.
  const auto fill = [combo](const auto& table) {
    for (const SKindEntry& entry : table) combo->addItem(CMsg(entry.text), entry.kind);
  };
  if (order == EMetadataKindOrder::kAlbumFirst)
    fill(kAlbumFirst);
  else
    fill(kArtistFirst);
}

void SelectMetadataKind(QComboBox* combo, int kind) {
  // findData gives -1 for a kind the list lacks.
  const int index = combo->findData(kind);
  combo->setCurrentIndex(index < 0 ? 0 : index);
}

int SelectedMetadataKind(const QComboBox* combo) {
  return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt();
}
