#pragma once
// The colour themes of the manager: the stored value 0..9 ("colorTheme")
// is kept as it is, and each value maps to one of three Fusion palettes:
// 0 the system's colours, 1 to 4 and 9 a light palette, 5 to 8 a dark one,
// each of 1..9 with an accent (selection and links): blue, green, orange,
// purple on light and on dark, grey on light. A value outside 0..9 counts
// as 0. GUI thread only.
#include <QPalette>

enum class EThemePalette { kSystem, kLight, kDark };

class CColorTheme {
public:
  static constexpr int kThemeCount = 10;
  // `value` when it lies within 0..9, else 0.
  static int Normalize(int value);
  static EThemePalette PaletteOf(int value);
  // The stored theme, normalised.
  static int Stored();
  // The Fusion style with the palette of `value` for the whole application.
  static void Apply(int value);
  // The palette `kind` stands for.
  static QPalette Palette(EThemePalette kind);
  // The palette of theme `value`: its kind with its accent.
  static QPalette ThemePalette(int value);
};
