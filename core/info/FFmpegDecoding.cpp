/*
 * Fills the function pointers of SFFmpegDecoding with dlsym from three library handles that the
 * caller has already opened. Bind() makes one Look() call per function, and each call stores the
 * address and records the first name that could not be resolved. The handles are only read here,
 * never closed, so the caller must keep the libraries loaded for as long as the pointers are used.
 */
#include "core/info/FFmpegDecoding.h"

#include <dlfcn.h>

namespace {

// The values index the array in Bind(), so their order must stay that of its entries: avcodec,
// avformat, avutil.
enum ELibrary { kCodec, kFormat, kUtil };

template <class Fn>
bool Look(void* const libraries[], ELibrary library, const char* name, Fn& function, const char*& missing) {
  // dlsym gives a bare address; its type comes from the member passed in. A null library handle
  // makes each of its functions count as missing.
  function = reinterpret_cast<Fn>(libraries[library] ? dlsym(libraries[library], name) : nullptr);
  if (function == nullptr && missing == nullptr) missing = name;
  return function != nullptr;
}

}  // namespace

bool SFFmpegDecoding::Bind(void* avcodec, void* avformat, void* avutil, const char*& missing) {
  void* const libraries[] = {avcodec, avformat, avutil};
  // Must come before the lookups, since Look() writes a name only while this is null.
  missing = nullptr;
  // Every lookup runs, so that `missing` names the first in this order.
  const bool found[] = {
      Look(libraries, kCodec, "avcodec_find_decoder", findDecoder, missing),
      Look(libraries, kCodec, "avcodec_alloc_context3", allocContext, missing),
      Look(libraries, kCodec, "avcodec_free_context", freeContext, missing),
      Look(libraries, kCodec, "avcodec_parameters_to_context", parametersToContext, missing),
      Look(libraries, kCodec, "avcodec_open2", open, missing),
      Look(libraries, kCodec, "avcodec_send_packet", sendPacket, missing),
      Look(libraries, kCodec, "avcodec_receive_frame", receiveFrame, missing),
      Look(libraries, kCodec, "avcodec_flush_buffers", flushBuffers, missing),
      Look(libraries, kCodec, "av_packet_alloc", allocPacket, missing),
      Look(libraries, kCodec, "av_packet_free", freePacket, missing),
      Look(libraries, kCodec, "av_packet_unref", unrefPacket, missing),
      Look(libraries, kFormat, "av_read_frame", readFrame, missing),
      Look(libraries, kFormat, "avformat_seek_file", seekFile, missing),
      Look(libraries, kUtil, "av_frame_alloc", allocFrame, missing),
      Look(libraries, kUtil, "av_frame_free", freeFrame, missing),
      Look(libraries, kUtil, "av_frame_clone", cloneFrame, missing),
      Look(libraries, kUtil, "av_frame_unref", unrefFrame, missing),
      Look(libraries, kUtil, "av_pix_fmt_desc_get", pixelFormat, missing),
      Look(libraries, kCodec, "avcodec_default_get_buffer2", defaultGetBuffer, missing),
      Look(libraries, kCodec, "avcodec_align_dimensions2", alignDimensions, missing),
      Look(libraries, kUtil, "av_buffer_create", createBuffer, missing),
      Look(libraries, kUtil, "av_buffer_unref", unrefBuffer, missing),
      Look(libraries, kUtil, "av_image_fill_linesizes", fillLinesizes, missing),
      Look(libraries, kUtil, "av_image_fill_plane_sizes", fillPlaneSizes, missing),
  };
  // One absent function fails the whole binding. The pointers that were found stay set and the
  // others are null, so the result must be checked before any is called.
  for (bool one : found)
    if (!one) return false;
  return true;
}
