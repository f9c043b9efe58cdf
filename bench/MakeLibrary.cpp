// Makes a benchmark media library in a folder:
//   Bench Music/Artist NN/Album NN/NN Song.mp3   tagged MP3s, ten tracks an album, five albums an
//                                                artist: the first ten albums with an embedded
//                                                cover, the next ten with a cover.jpg beside the
//                                                tracks, the rest with no picture
//   Bench Music/Thousand Tracks/Track NNNN.mp3   one folder of tracks by "Crowd Singer NN", covers embedded
//   Bench Pictures/Set NN/Photo NNNN.jpg         1920x1080 JPEGs, 300 a folder
//   Bench Videos/Clip NNN.mp4                    3 s 320x240 H.264/AAC clips
//   Bench Videos/Episodes/Episode NN.mkv (.srt)  3 s 320x240 H.264/AAC in Matroska, each with a SubRip file
//   Bench Videos/Stream/stream-test.mp4          one large H.264/AAC file for streaming
// The seeds come from the ffmpeg program; the MP3 copies get their own ID3v2.3
// tags written here, which is much faster than one ffmpeg run a file.
// Usage: bench_MakeLibrary DIR [MP3S [THOUSAND [PICTURES [CLIPS [STREAM_MB [MKVS]]]]]]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchFfmpeg.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTracksPerAlbum = 10;
constexpr int kAlbumsPerArtist = 5;
constexpr int kCrowdSingers = 20;
constexpr int kPicturesPerSet = 300;
constexpr int kAlbumsWithEmbeddedCovers = 10;
constexpr int kAlbumsWithCoverFiles = 10;

using bench::Ffmpeg;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string BigEndian(size_t value, bool syncSafe) {
  const int shift = syncSafe ? 7 : 8;
  const size_t mask = syncSafe ? 0x7f : 0xff;
  std::string out(4, '\0');
  for (int i = 3; i >= 0; --i, value >>= shift) out[static_cast<size_t>(i)] = static_cast<char>(value & mask);
  return out;
}

std::string Frame(const char* id, const std::string& content) {
  return id + BigEndian(content.size(), false) + std::string(2, '\0') + content;
}

std::string TextFrame(const char* id, const std::string& text) { return Frame(id, std::string(1, '\0') + text); }

struct STags {
  std::string title, artist, album, track;
};

// An ID3v2.3 tag with the text frames and, when given, the front cover.
std::string Id3(const STags& tags, const std::string& cover) {
  std::string frames = TextFrame("TIT2", tags.title) + TextFrame("TPE1", tags.artist) +
                       TextFrame("TALB", tags.album) + TextFrame("TRCK", tags.track) +
                       TextFrame("TCON", "Rock") + TextFrame("TYER", "2020");
  if (!cover.empty()) frames += Frame("APIC", std::string(1, '\0') + "image/jpeg" + '\0' + '\3' + '\0' + cover);
  return std::string("ID3\3\0\0", 6) + BigEndian(frames.size(), true) + frames;
}

bool WriteMp3(const fs::path& path, const STags& tags, const std::string& cover, const std::string& audio) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << Id3(tags, cover) << audio;
  return static_cast<bool>(out);
}

// `n` with leading zeros to `width` digits.
std::string Digits(int n, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, n);
  return text;
}
std::string Two(int n) { return Digits(n, 2); }
std::string Four(int n) { return Digits(n, 4); }

// Where an album's picture is: embedded in every track, a cover.jpg beside them, or none.
enum class ECover { Embedded, File, None };

ECover AlbumCover(int albumIndex) {
  if (albumIndex < kAlbumsWithEmbeddedCovers) return ECover::Embedded;
  return albumIndex < kAlbumsWithEmbeddedCovers + kAlbumsWithCoverFiles ? ECover::File : ECover::None;
}

bool MakeMusic(const fs::path& root, int mp3s, int thousand, const std::string& cover, const std::string& audio) {
  for (int i = 0; i < mp3s; ++i) {
    const int artist = i / (kTracksPerAlbum * kAlbumsPerArtist) + 1, album = i / kTracksPerAlbum % kAlbumsPerArtist + 1;
    const int track = i % kTracksPerAlbum + 1;
    const STags tags{"Song " + Two(artist) + "-" + Two(album) + "-" + Two(track), "Artist " + Two(artist),
                     "Album " + Two(album) + " of Artist " + Two(artist), std::to_string(track)};
    const fs::path folder = root / "Bench Music" / ("Artist " + Two(artist)) / ("Album " + Two(album));
    const ECover where = AlbumCover(i / kTracksPerAlbum);
    if (!WriteMp3(folder / (Two(track) + " " + tags.title + ".mp3"), tags, where == ECover::Embedded ? cover : "",
                  audio))
      return false;
    if (track == 1 && where == ECover::File && !(std::ofstream(folder / "cover.jpg", std::ios::binary) << cover))
      return false;
  }
  for (int i = 0; i < thousand; ++i) {
    const int singer = i % kCrowdSingers + 1;
    const STags tags{"Crowd Song " + Four(i), "Crowd Singer " + Two(singer), "Crowd Album " + Two(singer),
                     std::to_string(i / kCrowdSingers + 1)};
    if (!WriteMp3(root / "Bench Music" / "Thousand Tracks" / ("Track " + Four(i) + ".mp3"), tags, cover, audio))
      return false;
  }
  return true;
}

bool Copies(const fs::path& seed, int count, const std::function<fs::path(int)>& name) {
  for (int i = 0; i < count; ++i) {
    const fs::path path = name(i);
    fs::create_directories(path.parent_path());
    std::error_code error;
    fs::copy_file(seed, path, fs::copy_options::overwrite_existing, error);
    if (error) return false;
  }
  return true;
}

// Three lines of SubRip for a 3 s episode.
constexpr const char* kSubtitles =
    "1\n00:00:00,000 --> 00:00:01,000\nFirst line\n\n2\n00:00:01,000 --> 00:00:02,000\nSecond line\n\n"
    "3\n00:00:02,000 --> 00:00:03,000\nThird line\n";

bool MakeEpisodes(const fs::path& seed, const fs::path& folder, int count) {
  if (!Copies(seed, count, [&](int i) { return folder / ("Episode " + Two(i + 1) + ".mkv"); })) return false;
  for (int i = 0; i < count; ++i)
    if (!(std::ofstream(folder / ("Episode " + Two(i + 1) + ".srt")) << kSubtitles)) return false;
  return true;
}

// A 10 s 720p High-profile clip at about 12 Mbit/s (what a DLNA client plays as
// it is) repeated until the file holds at least `megabytes`.
bool MakeStream(const fs::path& seeds, const fs::path& path, int megabytes) {
  const std::string clip = (seeds / "stream-seed.mp4").string();
  if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i", "sine=duration=10", "-t",
               "10", "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-level", "4.1", "-b:v", "12M",
               "-maxrate", "15M", "-bufsize", "15M", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest",
               clip}))
    return false;
  const auto clipBytes = static_cast<double>(fs::file_size(clip));
  const int loops = static_cast<int>(megabytes * 1048576.0 / clipBytes);
  fs::create_directories(path.parent_path());
  return Ffmpeg({"-stream_loop", std::to_string(loops), "-i", clip, "-c", "copy", "-movflags", "+faststart",
                 "-metadata", "title=Stream Test", path.string()});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [MP3S [THOUSAND [PICTURES [CLIPS [STREAM_MB]]]]]\n", argv[0]);
    return 2;
  }
  auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
  const fs::path root = argv[1];
  const int mp3s = arg(2, 1000), thousand = arg(3, 0), pictures = arg(4, 300), clips = arg(5, 321);
  const int streamMb = arg(6, 500), mkvs = arg(7, 20);
  const fs::path seeds = root / ".seeds";
  fs::create_directories(seeds);
  const fs::path cover = seeds / "cover.jpg", tone = seeds / "tone.mp3", photo = seeds / "photo.jpg";
  const fs::path clip = seeds / "clip.mp4", episode = seeds / "episode.mkv";
  const bool seeded =
      Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=500x500:rate=1", "-frames:v", "1", cover.string()}) &&
      Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=5", "-c:a", "libmp3lame", "-b:a", "128k",
              "-id3v2_version", "0", "-write_id3v1", "0", tone.string()}) &&
      Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=1", "-frames:v", "1", photo.string()}) &&
      Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=duration=3", "-t", "3",
              "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()}) &&
      Ffmpeg({"-i", clip.string(), "-c", "copy", episode.string()});
  if (!seeded) {
    std::fprintf(stderr, "the ffmpeg program could not make the seed media\n");
    return 1;
  }
  const bool made =
      MakeMusic(root, mp3s, thousand, ReadAll(cover), ReadAll(tone)) &&
      Copies(photo, pictures,
             [&](int i) {
               return root / "Bench Pictures" / ("Set " + Two(i / kPicturesPerSet + 1)) / ("Photo " + Four(i) + ".jpg");
             }) &&
      Copies(clip, clips, [&](int i) { return root / "Bench Videos" / ("Clip " + Digits(i + 1, 3) + ".mp4"); }) &&
      MakeEpisodes(episode, root / "Bench Videos" / "Episodes", mkvs) &&
      (streamMb <= 0 || MakeStream(seeds, root / "Bench Videos" / "Stream" / "stream-test.mp4", streamMb));
  fs::remove_all(seeds);
  if (!made) {
    std::fprintf(stderr, "cannot write the library in %s\n", root.c_str());
    return 1;
  }
  std::printf("library: %d tagged mp3 in artist folders, %d in one folder, %d jpg, %d mp4 clips, %d mkv, %s\n",
              mp3s, thousand, pictures, clips, mkvs, streamMb > 0 ? (std::to_string(streamMb) + " MB stream file").c_str() : "no stream file");
  return 0;
}
