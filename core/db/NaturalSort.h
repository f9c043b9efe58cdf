#pragma once
// Natural-order text comparison and the "DBNaturalSort" SQLite collation.
// Separators (ASCII controls, space, punctuation) sort before digits, digits
// before every other byte, and digit runs compare by value at any length
// ("file2" < "file10", "a007" == "a7"). Bytes are compared as signed values,
// so UTF-8 lead bytes sort before ASCII letters and capitals before small
// letters. Stateless; any thread.
#include <sqlite3.h>

#include <string_view>

// Negative when `left` sorts first, 0 when both sort together, positive otherwise.
int NaturalCompare(std::string_view left, std::string_view right);
// NUL-terminated texts; a null pointer compares as the empty text.
int NaturalCompare(const char* left, const char* right);

// The same order over UTF-16 units (the manager's texts): characters up to
// 0xFF that are neither ASCII digits nor ASCII letters are separators, units
// from 0x100 up compare by their value. A valid ordering: a text equals
// itself, swapping the texts swaps the sign, and digit runs of any length
// compare by value.
int NaturalCompareW(std::u16string_view left, std::u16string_view right);

// The collation callback: 0 for a null text or a negative length; a NUL byte
// inside a text ends it.
int NaturalSortCollation(void* context, int leftLength, const void* left, int rightLength,
                         const void* right);

// Registers "DBNaturalSort" (UTF-8) on `db`; SQLite's result code.
int RegisterNaturalSort(sqlite3* db);
