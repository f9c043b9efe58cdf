// The natural order of names: the wide compare of the core and the manager's
// case-folded form, as tables and as a property over random texts.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/db/NaturalSort.h"
#include "manager/shell/GUIFuncs.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

int Wide(const QString& a, const QString& b) {
  return NaturalCompareW(std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), a.size()),
                         std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), b.size()));
}

struct SCase {
  const char* a;
  const char* b;
  int wide;    // sign of NaturalCompareW
  int noCase;  // sign of NaturalCompareNoCase
};

const SCase kCases[] = {
    {"file2", "file10", -1, -1},
    {"file", "file1", -1, -1},
    {"Episode 2", "episode 10", -1, -1},
    {"a b", "a b", 0, 0},  // equal texts with a blank are equal
    {"a.b", "a.b", 0, 0},
    {"x-1", "x_1", -1, -1},
    {"A", "a", -1, 0},
    {"a007", "a7", 0, 0},
    {"a1234567890123456789012345", "a1234567890123456789012346", -1, -1},
    {"4294967297", "2", 1, 1},  // no 32-bit wrap
    {"\xc3\xa9t\xc3\xa9", "ete", -1, -1},  // é (0xE9) is a symbol
    {"\xd0\x91\xd0\xb0", "\xd0\xb1\xd0\xb0", -1, 0},  // Cyrillic Ба / ба fold
    {"\xd0\xb1", "\xd0\xb2", -1, -1},
    {"\xd0\x92", "\xd0\xb1", -1, 1},  // В vs б: folded by letter, not by code
    {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\xa9", -1, 0},  // É folds to é
    {"", "", 0, 0},
    {"", " ", -1, -1},
    {" 1b", "1b", -1, -1},
    {"1b", "b", -1, -1},
    {"\xe4\xb8\xad", "z", 1, 1},  // from 0x100 up: by code, after letters
};

TEST(NaturalCompare, WideAndNoCaseTables) {
  for (const SCase& c : kCases) {
    const QString a = QString::fromUtf8(c.a);
    const QString b = QString::fromUtf8(c.b);
    EXPECT_EQ(Sign(Wide(a, b)), c.wide) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(Wide(b, a)), -c.wide) << c.b << " / " << c.a;
    EXPECT_EQ(Sign(NaturalCompareNoCase(a, b)), c.noCase) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(NaturalCompareNoCase(b, a)), -c.noCase) << c.b << " / " << c.a;
  }
  QStringList names{QStringLiteral("a10"), QStringLiteral("A2"), QStringLiteral("a1")};
  std::sort(names.begin(), names.end(), [](const QString& x, const QString& y) { return NaturalCompareNoCase(x, y) < 0; });
  EXPECT_EQ(names, (QStringList{QStringLiteral("a1"), QStringLiteral("A2"), QStringLiteral("a10")}));
}

// Random texts from an alphabet that stresses the rules: digits with leading
// zeros, separators, letters of both cases, Latin-1 and Cyrillic letters.
std::vector<QString> RandomTexts(int count) {
  const QString alphabet = QString::fromUtf8("0019aAbB -_.~\xc3\xa9\xc3\x89\xd0\xb1\xd0\x91\xe4\xb8\xad");
  std::mt19937 random(20240315);
  std::uniform_int_distribution<int> length(0, 7);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
  std::vector<QString> texts;
  for (int i = 0; i < count; ++i) {
    QString text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    texts.push_back(text);
  }
  return texts;
}

template <class Compare>
void CheckOrdering(const std::vector<QString>& texts, Compare compare, const char* name) {
  int failures = 0;
  for (const QString& a : texts) {
    if (compare(a, a) != 0 && failures++ < 5) ADD_FAILURE() << name << " not reflexive: " << a.toStdString();
    for (const QString& b : texts) {
      if (Sign(compare(a, b)) != -Sign(compare(b, a)) && failures++ < 5)
        ADD_FAILURE() << name << " not antisymmetric: " << a.toStdString() << " / " << b.toStdString();
    }
  }
  // Transitivity of <= over triples of a sample.
  for (size_t i = 0; i < texts.size(); i += 3) {
    for (size_t j = 1; j < texts.size(); j += 5) {
      if (compare(texts[i], texts[j]) > 0) continue;
      for (size_t k = 2; k < texts.size(); k += 7) {
        if (compare(texts[j], texts[k]) <= 0 && compare(texts[i], texts[k]) > 0 && failures++ < 5)
          ADD_FAILURE() << name << " not transitive: " << texts[i].toStdString() << " <= "
                        << texts[j].toStdString() << " <= " << texts[k].toStdString();
      }
    }
  }
  EXPECT_EQ(failures, 0) << name;
}

TEST(NaturalCompare, AValidOrderingOverRandomTexts) {
  const std::vector<QString> texts = RandomTexts(400);
  CheckOrdering(texts, Wide, "NaturalCompareW");
  CheckOrdering(texts, NaturalCompareNoCase, "NaturalCompareNoCase");
  // Sorting with it is consistent: every neighbour pair is in order.
  std::vector<QString> sorted = texts;
  std::sort(sorted.begin(), sorted.end(), [](const QString& x, const QString& y) { return NaturalCompareNoCase(x, y) < 0; });
  for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(NaturalCompareNoCase(sorted[i - 1], sorted[i]), 0);
}

}  // namespace
