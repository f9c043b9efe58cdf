#pragma once
// The metadata kinds the editing dialogs offer in their drop-downs: item
// data the kind (0 for "<select type>"), texts from the string table. GUI thread.
class QComboBox;

enum class EMetadataKindOrder {
  kAlbumFirst,   // the file page and the add dialog: album, album artist, artist, ...
  kArtistFirst,  // the edit dialog: artist, album artist, album, ...
};

// Empties `combo` and fills it with "<select type>" and the kinds in `order`.
void FillMetadataKinds(QComboBox* combo, EMetadataKindOrder order);
// Selects the entry of `kind`; the first entry when there is none.
void SelectMetadataKind(QComboBox* combo, int kind);
// The kind of the selected entry; 0 when none is selected.
int SelectedMetadataKind(const QComboBox* combo);
