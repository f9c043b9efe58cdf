/*
 * Makes small audio files with known tags, one per tag format or variant. A fixture's name picks a
 * table entry, which pairs an extension with a tagging function: first an untagged file of that
 * extension is made, then the function opens it through TagLib and writes the tags. Picture data
 * are short texts instead of images, different within a file, so a reader's result shows which
 * picture it took. The tagging functions report nothing, so a returned path says that the file was
 * made, not that its tags were saved.
 */
#include "TagFixtures.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <functional>
#include <map>

#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

namespace vxmtest {

namespace {

using TagLib::ByteVector;
using TagLib::String;

// Writes the shared values through TagLib's general interface, so that one set of expectations
// fits the formats. The artists are marked as UTF-8, because TagLib takes a plain char string as
// Latin-1. With comment false the field is not set at all.
void SetCommon(TagLib::Tag& tag, bool comment = true) {
  tag.setTitle(kTagTitle);
  tag.setArtist(String(kTagArtists, String::UTF8));
  tag.setAlbum(kTagAlbum);
  tag.setGenre(kTagGenre);
  tag.setYear(kTagYear);
  tag.setTrack(kTagTrack);
  if (comment) tag.setComment("A comment");
}

// The tag takes ownership of the frame, so it must not be deleted here. addFrame appends: a second
// call with the same id adds a frame and does not replace the first.
void AddText(TagLib::ID3v2::Tag& tag, const char* id, const char* text) {
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, String::UTF8);
  frame->setText(String(text, String::UTF8));
  tag.addFrame(frame);
}

// The MIME type is image/jpeg whatever the bytes are. They are read up to the terminating zero, so
// the text must hold none.
void AddApic(TagLib::ID3v2::Tag& tag, const char* bytes, TagLib::ID3v2::AttachedPictureFrame::Type type) {
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setMimeType("image/jpeg");
  frame->setType(type);
  frame->setPicture(ByteVector(bytes));
  tag.addFrame(frame);
}

void AddPopm(TagLib::ID3v2::Tag& tag, int rating, const char* email) {
  auto* frame = new TagLib::ID3v2::PopularimeterFrame;
  frame->setEmail(email);
  frame->setRating(rating);
  tag.addFrame(frame);
}

// An APE cover is a file name, a zero byte and then the picture data. A reader has to cut at the
// first zero to get the picture alone.
void SetApeCover(TagLib::APE::Tag& tag, const char* bytes) {
  ByteVector value("cover.jpg");
  value.append('\0');
  value.append(ByteVector(bytes));
  tag.setData("Cover Art (Front)", value);
}

// The version picks the values as well as the layout. Version 2.4 gets the comment, rating 196 and
// back cover "APIC24"; 2.3 gets no comment, a MOOD text, rating 64 and "BACK23".
void TagMp3(const std::string& path, TagLib::ID3v2::Version version) {
  // The second argument, false, skips reading the audio properties, which tagging does not need.
  TagLib::MPEG::File file(path.c_str(), false);
  TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
  SetCommon(tag, version == TagLib::ID3v2::v4);
  AddText(tag, "TPE2", "A;B");
  AddText(tag, "TCOM", "Composer");
  AddText(tag, "TOPE", "b");  // a composer-list duplicate of nothing, an album artist's name in other case
  if (version == TagLib::ID3v2::v3) {
    auto* txxx = new TagLib::ID3v2::UserTextIdentificationFrame(String::UTF8);
    txxx->setDescription("MOOD");
    txxx->setText("calm");
    tag.addFrame(txxx);
  }
  AddPopm(tag, version == TagLib::ID3v2::v4 ? 196 : 64, "first@example.org");
  // A second rating under another address, so the order decides which one a reader meets first.
  AddPopm(tag, 255, "second@example.org");
  AddApic(tag, version == TagLib::ID3v2::v4 ? "APIC24" : "BACK23", TagLib::ID3v2::AttachedPictureFrame::BackCover);
  // The front cover is added after the back cover, so taking the first picture and preferring the
  // front one give different results.
  AddApic(tag, "FRONT", TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  // StripOthers removes other kinds of tag, and DoNotDuplicate stops TagLib from copying values
  // between ID3v1 and ID3v2. The file thus ends with an ID3v2 tag only.
  file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, version, TagLib::File::DoNotDuplicate);
}

// ID3v1 has short text fields of fixed size and a numbered genre, so longer values are cut. The
// ID3v2 version passed to save has no effect on this tag.
void TagMp3V1(const std::string& path) {
  TagLib::MPEG::File file(path.c_str(), false);
  SetCommon(*file.ID3v1Tag(true));
  file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

void TagMp3Ape(const std::string& path) {
  TagLib::MPEG::File file(path.c_str(), false);
  // The argument true creates the tag if there is none; the call on the next line then returns the
  // same one.
  SetCommon(*file.APETag(true));
  SetApeCover(*file.APETag(), "MP3APE");
  file.save(TagLib::MPEG::File::APE, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

void TagFlac(const std::string& path) {
  TagLib::FLAC::File file(path.c_str(), false);
  TagLib::Ogg::XiphComment& comment = *file.xiphComment(true);
  SetCommon(comment);
  comment.addField("ALBUMARTIST", "Solo");
  // This is a different key from ALBUMARTIST, so both fields stay, and the album artist is there
  // twice in different case.
  comment.addField("ALBUM ARTIST", "solo");
  // The false keeps the artist written by SetCommon; by default addField replaces the fields of
  // that name.
  comment.addField("ARTIST", "Third", false);
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(TagLib::FLAC::Picture::BackCover);
  picture->setMimeType("image/png");
  picture->setData(ByteVector("FLACPIC"));
  // The file takes ownership of the picture.
  file.addPicture(picture);
  file.save();
}

// File can be a TagLib class whose APETag(true) creates the tag and whose save() takes no
// arguments.
template <class File>
void TagApeFamily(const std::string& path, const char* cover) {
  File file(path.c_str(), false);
  SetCommon(*file.APETag(true));
  SetApeCover(*file.APETag(), cover);
  file.save();
}

void TagOgg(const std::string& path) {
  TagLib::Vorbis::File file(path.c_str(), false);
  SetCommon(*file.tag());
  file.save();
}

void TagMp4(const std::string& path) {
  TagLib::MP4::File file(path.c_str(), false);
  SetCommon(*file.tag());
  TagLib::MP4::CoverArtList covers;
  covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, ByteVector("MP4PIC")));
  // MP4 keeps its covers as a list under one item, even when there is one picture.
  file.tag()->setItem("covr", covers);
  file.save();
}

TagLib::ASF::Attribute AsfPicture(const char* bytes) {
  TagLib::ASF::Picture picture;
  picture.setType(TagLib::ASF::Picture::FrontCover);
  picture.setMimeType("image/jpeg");
  picture.setPicture(ByteVector(bytes));
  return TagLib::ASF::Attribute(picture);
}

void TagAsf(const std::string& path) {
  TagLib::ASF::File file(path.c_str(), false);
  TagLib::ASF::Tag& tag = *file.tag();
  SetCommon(tag);
  tag.setAttribute("WM/Picture", AsfPicture("ASF1"));
  // Written as one string; splitting it into two names is left to the reader.
  tag.setAttribute("WM/AlbumArtist", TagLib::ASF::Attribute(String("X, Y")));
  tag.setAttribute("WM/Publisher", TagLib::ASF::Attribute(String("Label")));
  file.save();
}

// An ASF file with an APE tag appended, whose cover the MPEG reader finds first.
void TagAsfWithApe(const std::string& path) {
  // The ASF file is closed when this call returns, before the same path is opened as an MPEG file.
  TagAsf(path);
  TagLib::MPEG::File file(path.c_str(), false);
  SetApeCover(*file.APETag(true), "HELD");
  // StripNone, in contrast to the MP3 functions, leaves other tags in place.
  file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

void TagTta(const std::string& path) {
  TagLib::TrueAudio::File file(path.c_str(), false);
  TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
  SetCommon(tag);
  AddText(tag, "TPE2", "A;B");
  AddApic(tag, "TTAPIC", TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  file.save();
}

// The tag comes through a member pointer, because the WAV class names its getter ID3v2Tag and the
// AIFF class names it tag.
template <class File>
void TagId3Chunk(const std::string& path, TagLib::ID3v2::Tag* (File::*tagOf)() const, const char* picture) {
  File file(path.c_str(), false);
  TagLib::ID3v2::Tag& tag = *(file.*tagOf)();
  SetCommon(tag);
  AddApic(tag, picture, TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  file.save();
}

void TagWavInfoOnly(const std::string& path) {
  TagLib::RIFF::WAV::File file(path.c_str(), false);
  SetCommon(*file.InfoTag());
  // Only the INFO chunk is kept. It holds text fields, so this fixture has no picture.
  file.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripOthers);
}

struct SFixture {
  STagFixture fixture;
  std::function<void(const std::string&)> tag;
};

// Built at the first call, so it does not depend on the order in which global objects are set up.
// MakeToneFile does, as it reads kEncoders.
const std::vector<SFixture>& Table() {
  static const std::vector<SFixture> table = {
      {{"mp3_v24", ".mp3"}, [](const std::string& p) { TagMp3(p, TagLib::ID3v2::v4); }},
      {{"mp3_v23", ".mp3"}, [](const std::string& p) { TagMp3(p, TagLib::ID3v2::v3); }},
      {{"mp3_v1", ".mp3"}, TagMp3V1},
      {{"mp3_ape", ".mp3"}, TagMp3Ape},
      {{"flac", ".flac"}, TagFlac},
      {{"ogg", ".ogg"}, TagOgg},
      {{"m4a", ".m4a"}, TagMp4},
      {{"wma", ".wma"}, TagAsf},
      {{"wma_ape", ".wma"}, TagAsfWithApe},
      {{"wv", ".wv"}, [](const std::string& p) { TagApeFamily<TagLib::WavPack::File>(p, "WVPIC"); }},
      {{"mpc", ".mpc"}, [](const std::string& p) { TagApeFamily<TagLib::MPC::File>(p, "MPCPIC"); }},
      {{"ape", ".ape"}, [](const std::string& p) { TagApeFamily<TagLib::APE::File>(p, "APEPIC"); }},
      {{"tta", ".tta"}, TagTta},
      {{"wav", ".wav"},
       [](const std::string& p) { TagId3Chunk<TagLib::RIFF::WAV::File>(p, &TagLib::RIFF::WAV::File::ID3v2Tag, "WAVPIC"); }},
      {{"wav_info", ".wav"}, TagWavInfoOnly},
      {{"aiff", ".aiff"},
       [](const std::string& p) { TagId3Chunk<TagLib::RIFF::AIFF::File>(p, &TagLib::RIFF::AIFF::File::tag, "AIFFPIC"); }},
  };
  return table;
}

// ffmpeg's encoder per extension; none for the formats it cannot write.
const std::map<std::string, std::string> kEncoders = {
    {".mp3", "libmp3lame"}, {".flac", "flac"}, {".ogg", "libvorbis"}, {".m4a", "aac"}, {".wma", "wmav2"},
    {".wv", "wavpack"},     {".tta", "tta"},   {".wav", "pcm_s16le"}, {".aiff", "pcm_s16be"},
};

}  // namespace

// Copies the public part of each entry once, in table order. The reference stays valid until the
// program ends.
const std::vector<STagFixture>& TagFixtures() {
  static const std::vector<STagFixture> fixtures = [] {
    std::vector<STagFixture> list;
    for (const SFixture& entry : Table()) list.push_back(entry.fixture);
    return list;
  }();
  return fixtures;
}

// The folder must end with a slash, since the name is simply appended. The name must have a dot,
// or substr throws.
std::string MakeToneFile(const std::string& folder, const std::string& file) {
  std::string extension = file.substr(file.rfind('.'));
  auto encoder = kEncoders.find(extension);
  if (encoder == kEncoders.end()) {
    // A stand-in stream: the tag readers need only the magic bytes.
    std::string path = folder + file;
    // Any extension without an encoder other than .mpc gets the "MAC " mark, so a new format of
    // that kind needs its own case here.
    std::string magic = extension == ".mpc" ? "MPCK" : "MAC ";
    return WriteFile(path, magic + std::string(400, '\0')) ? path : std::string();
  }
  std::vector<std::string> options = {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-map_metadata", "-1",
                                      "-c:a", encoder->second};
  // ffmpeg would otherwise put an ID3v2 tag of its own into the MP3, and the ID3v1 and APE
  // fixtures are to start without one.
  if (extension == ".mp3") options.insert(options.end(), {"-id3v2_version", "0"});
  return MakeWithFfmpeg(options, folder, file);
}

// The fixture's name becomes the file name, so "wma_ape" gives wma_ape.wma, apart from wma.wma. An
// unknown name gives an empty path.
std::string MakeTagFixture(const std::string& folder, const std::string& name) {
  for (const SFixture& entry : Table()) {
    if (name != entry.fixture.name) continue;
    std::string path = MakeToneFile(folder, name + entry.fixture.extension);
    // When the tone could not be made there is nothing to tag, and the empty path goes back to the
    // caller.
    if (!path.empty()) entry.tag(path);
    return path;
  }
  return {};
}

}  // namespace vxmtest
