// The per-format readers of CTagLibHelper.
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "core/info/TagLibHelper.h"
#include "kit/LogManager.h"

namespace {

// Tags are only read: TagLib opens a file for writing where it may, and the
// close of a file opened so tells the folder watchers that it was written.
constexpr bool kReadOnly = true;

// A reader's body; an exception from TagLib or an allocation gives -1.
template <class Body>
int Guarded(Body body) {
  // The body writes straight into the item, so fields set before an exception stay there.
  // Unwinding destroys the TagLib file and its stream before -1 is returned.
  try {
    return body();
  } catch (...) {
    return -1;
  }
}

// A template, because TagLib's file classes offer these two calls without a common base that
// declares them. The has-check comes first because some of them hand out a tag object even when
// the file holds none.
template <class File>
TagLib::ID3v2::Tag* ID3v2Of(File& file) {
  return file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
}

template <class File>
TagLib::APE::Tag* ApeOf(File& file) {
  return file.hasAPETag() ? file.APETag() : nullptr;
}

// Popularimeter upper bounds of the library ratings 0..10.
constexpr int kRatingBounds[] = {0, 25, 51, 75, 101, 125, 151, 175, 201, 225, 255};

// ASF attributes read after the common fields, in this order.
enum class EAsfUse { kPicture, kAlbum, kAlbumArtists, kArtists, kDescription, kGenres, kStudios, kTitle, kTrack, kYear };
// Pairs an attribute name with the case that handles it in ReadFileASF. That switch has no
// default, so a new use without a case there would be passed over silently.
struct SAsfAttribute {
  const char* name;
  EAsfUse use;
};
constexpr SAsfAttribute kAsfAttributes[] = {
    {"WM/Picture", EAsfUse::kPicture},       {"WM/AlbumTitle", EAsfUse::kAlbum},
    {"WM/AlbumArtist", EAsfUse::kAlbumArtists}, {"Author", EAsfUse::kArtists},
    {"Description", EAsfUse::kDescription}, {"WM/Genre", EAsfUse::kGenres},
    {"WM/Publisher", EAsfUse::kStudios},    {"Title", EAsfUse::kTitle},
    {"WM/TrackNumber", EAsfUse::kTrack},    {"WM/Year", EAsfUse::kYear},
};

// The number of an ASF value; 0 for text, bytes and GUIDs.
int32_t AsfNumber(const TagLib::ASF::Attribute& value) {
  // Text is not parsed: a track stored as the text "7" gives 0. ReadFileASF asks only while the
  // item's field is still 0, so such a value leaves it unchanged.
  switch (value.type()) {
    case TagLib::ASF::Attribute::UnicodeType:
    case TagLib::ASF::Attribute::BytesType:
    case TagLib::ASF::Attribute::GuidType:
      return 0;
    default:
      return static_cast<int32_t>(value.toUInt());
  }
}

std::string Utf8(const TagLib::String& text) { return text.to8Bit(true); }

}  // namespace

// The index of the first bound that is not below the value is the rating. For 128 the loop passes
// 0, 25, 51, 75, 101 and 125 and stops at 151, giving 6; 0 gives 0, 1 gives 1 and 255 gives 10.
// The range check also keeps the loop inside the table, since no accepted value exceeds the last
// bound.
int CTagLibHelper::RatingFromPopularimeter(int value) {
  if (value < 0 || value > 255) return 0;
  int rating = 0;
  while (value > kRatingBounds[rating]) ++rating;
  return rating;
}

int CTagLibHelper::GetRating(TagLib::MPEG::File& file) {
  TagLib::ID3v2::Tag* tag = ID3v2Of(file);
  if (tag == nullptr) return 0;
  const TagLib::ID3v2::FrameListMap& frames = tag->frameListMap();
  auto found = frames.find("POPM");
  if (found == frames.end() || found->second.isEmpty()) return 0;
  TagLib::ID3v2::Frame* frame = found->second.front();
  // TagLib may hold the frame as another class than its popularimeter type. It is then rendered
  // back to bytes and parsed as a POPM frame, so both ways end in the same conversion.
  if (const auto* popm = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(frame))
    return RatingFromPopularimeter(popm->rating());
  return RatingFromPopularimeter(TagLib::ID3v2::PopularimeterFrame(frame->render()).rating());
}

// Text comes from the combined tag first, then from ID3v2 frames for what the generic tag
// interface lacks, such as the album artist. A picture is looked for in the ID3v2 tag before the
// APE tag.
int CTagLibHelper::ReadFileMPEG(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    static constexpr const char* kName = "CTagLibHelper::ReadFileMPEG";
    // The stream is declared before the file, here and in the other readers, because TagLib's file
    // object uses it without owning it and must be destroyed first. The false passed to the file
    // turns off the reading of audio properties.
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    TagLib::ID3v2::Tag* id3 = ID3v2Of(file);
    TagLib::Tag* tag = file.tag();
    CDBItemFile& item = *m_pItem;
    if (tag) ReadCommonFields(*tag);
    if (id3) ReadTaggedDate(id3->properties());  // the union of the tags gives the year only
    AppendFrameValues(id3, "TPE2", kMetadataAlbumArtist);
    AppendFrameValues(id3, "TCOM", kMetadataCreator);
    AppendFrameValues(id3, "TOPE", kMetadataCreator);
    if (item.Description.empty()) {
      std::string text = GetFrameText(id3, "TXXX");
      if (!text.empty()) item.Description = text;
    }
    // Assigned in every case, so a file without a POPM frame sets the rating to 0 whatever the
    // item held before.
    item.Rating = tag ? GetRating(file) : 0;
    if (!wantPicture) return 0;
    if (id3) {
      if (TakeApicPicture(id3, kName) == EApic::kStop) return 0;
    } else {
      CLogManager::VXMM().Log(LOG_WARNING, __FILE__, __LINE__, kName, "No ID3V2 tag found!");
      if (file.hasID3v1Tag()) CLogManager::VXMM().Log(LOG_WARNING, __FILE__, __LINE__, kName, "ID3V1 tag found!");
    }
    // A size of 0 means that no picture has been taken yet, so an APE cover does not displace an
    // ID3v2 one.
    if (m_nPictureSize == 0) TakeApeCover(ApeOf(file));
    return 0;
  });
}

// The combined tag has precedence; the Vorbis comment fills a title or album that is still empty.
// Artists and album artists are added to their lists instead, where AppendValues leaves out names
// already present. For the picture, an APIC frame goes before FLAC's own picture blocks.
int CTagLibHelper::ReadFileFLAC(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    TagLib::ID3v2::Tag* id3 = ID3v2Of(file);
    if (TagLib::Tag* tag = file.tag()) ReadCommonFields(*tag);
    AppendFrameValues(id3, "TPE2", kMetadataAlbumArtist);
    TagLib::Ogg::XiphComment* comment = file.hasXiphComment() ? file.xiphComment() : nullptr;
    if (comment) ReadTaggedDate(comment->properties());
    if (comment && comment->fieldCount() > 0) {
      CDBItemFile& item = *m_pItem;
      // TagLib keeps the field names of a Vorbis comment in upper case, so these comparisons also
      // match names that the file spells in lower case.
      for (const auto& [name, values] : comment->fieldListMap()) {
        std::string text = Utf8(values.toString(" "));
        if (name == "ALBUM ARTIST" || name == "ALBUMARTIST")
          AppendValues(text, item.AlbumArtists);
        else if (name == "TITLE" && item.Title.empty())
          item.Title = text;
        else if (name == "ALBUM" && item.AlbumName.empty())
          item.AlbumName = text;
        else if (name == "ARTIST")
          AppendValues(text, item.Artists);
      }
    }
    if (!wantPicture) return 0;
    if (id3 && TakeApicPicture(id3, nullptr) == EApic::kStop) return 0;
    if (m_nPictureSize == 0) {
      // The list holds pointers to pictures owned by the file object, so they may be used only
      // while it is alive. The first one is taken whatever its picture type.
      TagLib::List<TagLib::FLAC::Picture*> pictures = file.pictureList();
      if (!pictures.isEmpty()) {
        TagLib::ByteVector data = pictures.front()->data();
        SetPicture(data.data(), data.size());
      }
    }
    return 0;
  });
}

// The caller passes the APE tag because the TagLib::File base class has only the generic tag() and
// no APE accessor. It is null for a file without such a tag.
void CTagLibHelper::ReadApeFamily(TagLib::File& file, const TagLib::APE::Tag* apeTag, bool wantPicture) {
  if (TagLib::Tag* tag = file.tag()) ReadCommonFields(*tag);
  if (wantPicture) TakeApeCover(apeTag);
}

int CTagLibHelper::ReadFileMPC(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::MPC::File file(&stream, false);
    ReadApeFamily(file, ApeOf(file), wantPicture);
    return 0;
  });
}

int CTagLibHelper::ReadFileWV(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::WavPack::File file(&stream, false);
    ReadApeFamily(file, ApeOf(file), wantPicture);
    return 0;
  });
}

int CTagLibHelper::ReadFileAPE(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::APE::File file(&stream, false);
    ReadApeFamily(file, ApeOf(file), wantPicture);
    return 0;
  });
}

// There is no picture step here, which is why the method takes no wantPicture.
int CTagLibHelper::ReadFileOGG(const std::string& path) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::Vorbis::File file(&stream, false);
    if (TagLib::Tag* tag = file.tag()) ReadCommonFields(*tag);
    return 0;
  });
}

int CTagLibHelper::ReadFileTTA(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::TrueAudio::File file(&stream, false);
    TagLib::ID3v2::Tag* id3 = ID3v2Of(file);
    if (TagLib::Tag* tag = file.tag()) ReadCommonFields(*tag);
    AppendFrameValues(id3, "TPE2", kMetadataAlbumArtist);
    if (wantPicture && id3) TakeApicPicture(id3, nullptr);
    return 0;
  });
}

int CTagLibHelper::ReadFileMP4(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::MP4::File file(&stream, false);
    TagLib::MP4::Tag* tag = file.tag();
    if (tag == nullptr) return 0;
    ReadCommonFields(*tag);
    if (!wantPicture || !tag->contains("covr")) return 0;
    TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (!covers.isEmpty()) {
      TagLib::ByteVector data = covers.front().data();
      SetPicture(data.data(), data.size());
    }
    return 0;
  });
}

// After the common fields the attribute table has its turn: album, description and title overwrite
// what is there, track and year replace only a 0, and the name lists grow.
int CTagLibHelper::ReadFileASF(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::ASF::File file(&stream, false);
    TagLib::ASF::Tag* tag = file.tag();
    if (tag == nullptr) return 0;
    ReadCommonFields(*tag);
    const TagLib::ASF::AttributeListMap& attributes = tag->attributeListMap();
    if (attributes.isEmpty()) return 0;
    CDBItemFile& item = *m_pItem;
    for (const SAsfAttribute& entry : kAsfAttributes) {
      auto found = attributes.find(entry.name);
      if (found == attributes.end() || found->second.isEmpty()) continue;
      const TagLib::ASF::AttributeList& values = found->second;
      const TagLib::ASF::Attribute& first = values.front();
      switch (entry.use) {
        case EAsfUse::kPicture:
          if (wantPicture && m_nPictureSize == 0) {
            TagLib::ASF::Picture picture = first.toPicture();
            if (picture.isValid()) {
              TagLib::ByteVector data = picture.picture();
              SetPicture(data.data(), data.size());
            }
          }
          break;
        case EAsfUse::kAlbum: item.AlbumName = Utf8(first.toString()); break;
        case EAsfUse::kDescription: item.Description = Utf8(first.toString()); break;
        case EAsfUse::kTitle: item.Title = Utf8(first.toString()); break;
        case EAsfUse::kTrack: if (item.TrackOrder == 0) item.TrackOrder = AsfNumber(first); break;
        case EAsfUse::kYear: if (item.Year == 0) item.Year = AsfNumber(first); break;
        case EAsfUse::kAlbumArtists:
        case EAsfUse::kArtists:
        case EAsfUse::kGenres:
        case EAsfUse::kStudios: {
          CDBItemFile::MetadataList& list = entry.use == EAsfUse::kAlbumArtists ? item.AlbumArtists
                                            : entry.use == EAsfUse::kArtists    ? item.Artists
                                            : entry.use == EAsfUse::kGenres     ? item.Genres
                                                                                : item.Studios;
          // An attribute can occur several times, and each occurrence may itself hold several
          // names: "A;B" and "C" together add A, B and C.
          for (const TagLib::ASF::Attribute& value : values) AppendValues(Utf8(value.toString()), list);
          break;
        }
      }
    }
    return 0;
  });
}

// Only an ID3v2 tag counts here: without one the item stays as it was and the result is still 0.
int CTagLibHelper::ReadFileRIFF(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::RIFF::WAV::File file(&stream, false);
    TagLib::ID3v2::Tag* id3 = ID3v2Of(file);
    if (id3) ReadCommonFields(*id3);
    if (wantPicture && id3) TakeApicPicture(id3, "CTagLibHelper::ReadFileRIFF");
    return 0;
  });
}

int CTagLibHelper::ReadFileAIFF(const std::string& path, bool wantPicture) {
  return Guarded([&] {
    TagLib::FileStream stream(path.c_str(), kReadOnly);
    TagLib::RIFF::AIFF::File file(&stream, false);
    // For AIFF, TagLib's tag() is itself the ID3v2 tag, and the class has no ID3v2Tag() that
    // ID3v2Of could call.
    TagLib::ID3v2::Tag* id3 = file.hasID3v2Tag() ? file.tag() : nullptr;
    if (id3) ReadCommonFields(*id3);
    if (wantPicture && id3) TakeApicPicture(id3, "CTagLibHelper::ReadFileAIFF");
    return 0;
  });
}
