#pragma once
// The validity rule of the pattern edits: a text is valid only when the
// pattern's first match starts at its first character and covers all of it.
#include <QString>

bool MatchesWhole(const char* pattern, const QString& text);
