#include <gtest/gtest.h>

#include "core/db/DBFuncs.h"

namespace {

struct Case {
  const char* title;
  const char* cleaned;
};

const Case kCases[] = {
    // Release words cut the rest; the year and its dot go; dots become blanks.
    {"The.Movie.2010.720p", "The Movie"},
    {"The.Movie.2010.720p.BluRay.x264-GROUP", "The Movie"},
    {"Another_Film_2008_DVDRip_XviD", "Another Film"},
    {"Some Film REMUXED 1080p", "Some Film"},
    {"theHDTVshow", "the"},  // release words also inside words
    // A title that starts with a release word becomes empty.
    {"1080P.Anything.Goes", ""},
    {"x264", ""},
    // Bracketed and parenthesised parts go wherever they stand.
    {"[Group] Great Movie (Director's Cut)", "Great Movie"},
    {"Great (2009) Movie [x]", "Great Movie"},
    {"(a) Middle (b) End", "End"},  // greedy: first "(" to last ")"
    // Ampersands, colons, hyphens, apostrophes and backquotes go.
    {"Tom & Jerry: The Movie", "Tom Jerry The Movie"},
    {"Don't Look-Back`", "Dont LookBack"},
    // A year at positions 0 to 3 stays; later it cuts.
    {".2010.Odyssey", "2010 Odyssey"},
    {"_1999_Party", "1999 Party"},
    {"Movie_1999_Party", "Movie"},
    // Season and episode marks cut from position 4 on.
    {"Show.Name.3x12.Episode", "Show Name"},
    {"1x01 Pilot", "1x01 Pilot"},
    // Two-letter capital tags between dots cut; lower-case ones do not.
    {"Film.Title.DE.Something", "Film Title"},
    {"Film.Title.de.Something", "Film Title de Something"},
    {"Ab.DE.x", "Ab DE x"},  // a tag at position 2 does not cut
    // Blank runs shrink and ends are trimmed.
    {"  A   B  C  ", "A B C"},
    {"Word__Word", "Word Word"},
    {"[Title", "Title"},    // unpaired brackets are trimmed from the ends
    {"Title]]", "Title"},
    {"[[Title]]", ""},      // "[[Title]" is one bracketed part; the last "]" is trimmed
    {"", ""},
    // Non-ASCII text passes through; offsets are bytes.
    {"Am\xc3\xa9lie.2001.1080p", "Am\xc3\xa9lie"},
};

}  // namespace

TEST(DBFuncsTitle, CleanTitleForSearch) {
  for (const Case& c : kCases)
    EXPECT_EQ(CDBFuncs::CleanTitleForSearch(c.title), c.cleaned) << c.title;
}
