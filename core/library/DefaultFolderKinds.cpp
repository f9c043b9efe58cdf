#include "core/library/DefaultFolderKinds.h"

#include <algorithm>
#include <iterator>

#include "core/library/CriteriaCodes.h"
#include "core/library/ItemTypes.h"

namespace vxm {

namespace {

constexpr SDefaultFolderEntry kEntries[kDefaultFolderCount] = {
    {0, false, 0, "", ""},
    {kTypeVideo, false, 1, "All Video Files",
     "This is a dynamic folder that contains all your video files. It will be populated automatically as you add "
     "files to your collection."},
    {kTypeVideo, false, 2, "Newly Added (100 Files)",
     "This is a dynamic folder that will show most recently added video files (up to 100)."},
    {kTypeVideo, false, 3, "Top Rated (100 Files)",
     "This is a dynamic folder that will show video files (up to 100) that have the highest rating."},
    {kTypeVideo, true, 4, "File Types",
     "This is a dynamic folder that automatically creates subfolders based on file extensions of your video files."},
    {kTypeVideo, true, 5, "Year / Month",
     "This is a dynamic folder of your video files that automatically creates subfolders based on years and further "
     "divides those by months when the video was taken or released."},
    {kTypeVideo, true, 6, "Genre / Actor",
     "This is a dynamic folder of your video files that automatically creates subfolders based on genres and further "
     "divides those by actors."},
    {kTypeVideo, true, 7, "Studio / Year",
     "This is a dynamic folder of your video files that automatically creates subfolders based on recording studio "
     "and further divides those by release years."},
    {kTypeVideo, true, 8, "Parental Rating",
     "This is a dynamic folder that automatically creates subfolders based on parental rating of your video files."},
    {kTypeVideo, true, 9, "Director",
     "This is a dynamic folder that automatically creates subfolders based on directors of your video files."},
    {kTypeVideo, true, 10, "Actor",
     "This is a dynamic folder that automatically creates subfolders based on actors of your video files."},
    {kTypeVideo, true, 11, "Series",
     "This is a dynamic folder that automatically creates subfolders grouping videos into television series."},
    {kTypeVideo, false, 12, "Title",
     "This is a dynamic folder that automatically creates subfolders based on the first letter of the title of your "
     "video files."},
    {0, false, 0, "", ""},
    {kTypePhoto, false, 14, "All Photo Files",
     "This is a dynamic folder that contains all your photo files. It will be populated automatically as you add "
     "files to your collection."},
    {kTypePhoto, false, 15, "Newly Added (100 Files)",
     "This is a dynamic folder that will show most recently added photo files (up to 100)."},
    {kTypePhoto, false, 16, "Top Rated (100 Files)",
     "This is a dynamic folder that will show photo files (up to 100) that have the highest rating."},
    {kTypePhoto, true, 17, "Year / Taken By",
     "This is a dynamic folder of your photo files that automatically creates subfolders based on years and further "
     "divides those by creators of those photos."},
    {kTypePhoto, true, 18, "Year / Month",
     "This is a dynamic folder of your photo files that automatically creates subfolders based on years and further "
     "divides those by months when the photo was taken."},
    {kTypePhoto, true, 19, "File Types",
     "This is a dynamic folder that automatically creates subfolders based on file extensions of your photo files."},
    {0, false, 0, "", ""},
    {kTypeMusic, false, 21, "All Music Files",
     "This is a dynamic folder that contains all your music files. It will be populated automatically as you add "
     "files to your collection."},
    {kTypeMusic, false, 22, "Newly Added (100 Files)",
     "This is a dynamic folder that will show most recently added music files (up to 100)."},
    {kTypeMusic, false, 23, "Top Rated (100 Files)",
     "This is a dynamic folder that will show music files (up to 100) that have the highest rating."},
    {kTypeMusic, true, 24, "Genre / Artist / Album",
     "This is a dynamic folder of your music files that automatically creates subfolders based on genres, divided by "
     "artists and further divides those by albums."},
    {kTypeMusic, true, 25, "Album Artist / Album",
     "This is a dynamic folder of your music files that automatically creates subfolders based on album artists and "
     "further divides those by albums."},
    {kTypeMusic, true, 26, "Year / Genre",
     "This is a dynamic folder of your music files that automatically creates subfolders based on years and further "
     "divides those by genres."},
    {kTypeMusic, true, 27, "File Types",
     "This is a dynamic folder that automatically creates subfolders based on file extensions of your music files."},
    {kTypeMusic, true, 28, "Artist / Album",
     "This is a dynamic folder of your music files that automatically creates subfolders based on artists and "
     "further divides those by albums."},
    {kTypeMusic, false, 29, "Title",
     "This is a dynamic folder of your music files that automatically creates subfolders based on the first letter "
     "of the title of your music files."},
    {0, false, 0, "", ""},
};

using enum EDefaultSecond;
constexpr int32_t kAnd = kRelationAnd;
constexpr int32_t kOr = kRelationOr;
constexpr int32_t kByTitle = kCriteriaTitle;
constexpr int32_t kByDateAdded = kCriteriaDateAdded;
constexpr int32_t kByRating = kCriteriaRanking;

constexpr SDefaultFolderKind kKinds[] = {
    // kind, media, title code, subtype, sort, ascending, limit, media relation, second, grouping chain
    {1, kTypeVideo, 3, 6, kByTitle, true, 0, kOr, None, {}},
    {2, kTypeVideo, 4, 6, kByDateAdded, false, 100, kAnd, None, {}},
    {3, kTypeVideo, 5, 6, kByRating, false, 100, kAnd, Ranking, {}},
    {4, kTypeVideo, 6, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaExtension}},
    {5, kTypeVideo, 7, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaYear, kCriteriaMonth}},
    {6, kTypeVideo, 8, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaGenre, kCriteriaArtist}},
    {7, kTypeVideo, 9, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaStudio, kCriteriaYear}},
    {8, kTypeVideo, 10, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaParental}},
    {9, kTypeVideo, 20, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaCreator}},
    {10, kTypeVideo, 21, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaArtist}},
    {11, kTypeVideo, 22, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaAlbum}},
    {12, kTypeVideo, 23, 0, kByTitle, true, 0, kAnd, None, {}},
    {14, kTypePhoto, 12, 6, kByTitle, true, 0, kOr, None, {}},
    {15, kTypePhoto, 4, 6, kByDateAdded, false, 100, kAnd, None, {}},
    {16, kTypePhoto, 5, 6, kByRating, false, 100, kAnd, Ranking, {}},
    {17, kTypePhoto, 13, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaYear, kCriteriaCreator}},
    {18, kTypePhoto, 7, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaYear, kCriteriaMonth}},
    {19, kTypePhoto, 6, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaExtension}},
    {21, kTypeMusic, 15, 6, kByTitle, true, 0, kOr, None, {}},
    {22, kTypeMusic, 4, 6, kByDateAdded, false, 100, kAnd, None, {}},
    {23, kTypeMusic, 5, 6, kByRating, false, 100, kAnd, Ranking, {}},
    {24, kTypeMusic, 16, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaGenre, kCriteriaArtist, kCriteriaAlbum}},
    {25, kTypeMusic, 17, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaAlbumArtist, kCriteriaAlbum}},
    {26, kTypeMusic, 18, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaYear, kCriteriaGenre}},
    {27, kTypeMusic, 6, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaExtension}},
    {28, kTypeMusic, 19, 7, kByTitle, true, 0, kAnd, Grouping, {kCriteriaArtist, kCriteriaAlbum}},
    {29, kTypeMusic, 23, 0, kByTitle, true, 0, kAnd, None, {}},
};

constexpr SDefaultContainer kContainers[] = {
    {0, 0, 1, "Re Dedo Zuved",
     "This is the root folder of your hierarchy. This folder itself will not be displayed on your devices.", 0, -1},
    {1, 1, 2, "My Videos",
     "This is a placeholder for your video folders and files. Some devices will only see this folder when you are "
     "browsing in video mode.",
     1, 12},
    {2, 2, 11, "My Photos",
     "This is a placeholder for your photo folders and files. Some devices will only see this folder when you are "
     "browsing in image mode.",
     14, 19},
    {3, 3, 14, "My Music",
     "This is a placeholder for your music folders and files. Some devices will only see this folder when you are "
     "browsing in audio mode.",
     21, 29},
};

}  // namespace

std::span<const SDefaultFolderEntry, kDefaultFolderCount> DefaultFolderEntries() { return kEntries; }

const SDefaultFolderKind* FindDefaultFolderKind(int32_t kind) {
  auto it = std::find_if(std::begin(kKinds), std::end(kKinds), [kind](const auto& k) { return k.kind == kind; });
  return it == std::end(kKinds) ? nullptr : &*it;
}

std::span<const SDefaultContainer, 4> DefaultContainers() { return kContainers; }

}  // namespace vxm
