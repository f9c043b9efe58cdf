#pragma once
// Type codes of library items and the resource kinds that object ids carry.
#include <cstdint>

namespace vxm {

// File items.
constexpr int32_t kTypeMusic = 10;
constexpr int32_t kTypeVideo = 11;
constexpr int32_t kTypePhoto = 12;
constexpr int32_t kTypeOnline = 50;
constexpr int32_t kTypeLiveStream = 60;

// Resources of an item or folder (server side).
constexpr int32_t kKindThumbnail = 13;
constexpr int32_t kKindSubtitle = 14;
constexpr int32_t kKindMetaFile = 15;
constexpr int32_t kKindFolderPicture = 16;

// Folder items.
constexpr int32_t kTypeContainer = 30;
constexpr int32_t kTypeDynamicFolder = 31;
constexpr int32_t kTypeDiskFolder = 32;
constexpr int32_t kTypePlaylist = 33;

}  // namespace vxm
