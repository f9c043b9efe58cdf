/*
 * Looks up by name the FFmpeg functions needed to read, decode, encode and write subtitles, in
 * libraries that the caller has already loaded. Bind fills the function pointers one after another
 * and reports the first name it could not find. The pointers are usable only while those libraries
 * stay loaded.
 */
#include "core/info/FFmpegSubtitles.h"

#include <dlfcn.h>

namespace {

// Binds `function` from `library`; the first name not found goes to `missing`.
template <class Fn>
void Find(void* library, const char* name, Fn& function, const char*& missing) {
  // A null library counts as one without the function. It must not reach dlsym, where a null
  // handle can mean a search through the whole process.
  function = reinterpret_cast<Fn>(library ? dlsym(library, name) : nullptr);
  if (!function && !missing) missing = name;
}

}  // namespace

// The search goes on after a miss, so some pointers may be set even when the result is false; use
// them only after true. The name in missing is a string literal and stays valid for the caller's
// log line.
bool SFFmpegSubtitles::Bind(void* avcodec, void* avformat, void* avutil, const char*& missing) {
  // Cleared first, since Find keeps a name that is already there and the result depends on it
  // being null.
  missing = nullptr;
  Find(avcodec, "avcodec_find_decoder", findDecoder, missing);
  Find(avcodec, "avcodec_find_encoder", findEncoder, missing);
  Find(avcodec, "avcodec_descriptor_get", descriptor, missing);
  Find(avcodec, "avcodec_alloc_context3", allocContext, missing);
  Find(avcodec, "avcodec_free_context", freeContext, missing);
  Find(avcodec, "avcodec_parameters_to_context", parametersToContext, missing);
  Find(avcodec, "avcodec_parameters_from_context", parametersFromContext, missing);
  Find(avcodec, "avcodec_open2", open, missing);
  Find(avcodec, "avcodec_decode_subtitle2", decode, missing);
  Find(avcodec, "avcodec_encode_subtitle", encode, missing);
  Find(avcodec, "avsubtitle_free", freeSubtitle, missing);
  Find(avcodec, "av_packet_alloc", allocPacket, missing);
  Find(avcodec, "av_packet_free", freePacket, missing);
  Find(avcodec, "av_packet_unref", unrefPacket, missing);
  Find(avcodec, "av_packet_rescale_ts", rescalePacket, missing);
  Find(avformat, "av_find_input_format", findInputFormat, missing);
  Find(avformat, "av_read_frame", readFrame, missing);
  Find(avformat, "avformat_alloc_output_context2", allocOutput, missing);
  Find(avformat, "avformat_new_stream", newStream, missing);
  Find(avformat, "avformat_write_header", writeHeader, missing);
  Find(avformat, "av_interleaved_write_frame", writeFrame, missing);
  Find(avformat, "av_write_trailer", writeTrailer, missing);
  Find(avformat, "avformat_free_context", freeOutput, missing);
  Find(avformat, "avio_open", openFile, missing);
  Find(avformat, "avio_closep", closeFile, missing);
  Find(avutil, "av_rescale_q", rescale, missing);
  Find(avutil, "av_mallocz", allocZeroed, missing);
  return missing == nullptr;
}
