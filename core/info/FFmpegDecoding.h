#pragma once
// The FFmpeg functions that decode pictures in this process (frame
// thumbnails), bound by name from the libraries a CFFmpegHelper holds. They
// are apart from the helper's own bindings: a library build without one of
// them still opens files; its frames are then made by the ffmpeg program.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

struct SFFmpegDecoding {
  decltype(&avcodec_find_decoder) findDecoder = nullptr;
  decltype(&avcodec_alloc_context3) allocContext = nullptr;
  decltype(&avcodec_free_context) freeContext = nullptr;
  decltype(&avcodec_parameters_to_context) parametersToContext = nullptr;
  decltype(&avcodec_open2) open = nullptr;
  decltype(&avcodec_send_packet) sendPacket = nullptr;
  decltype(&avcodec_receive_frame) receiveFrame = nullptr;
  decltype(&avcodec_flush_buffers) flushBuffers = nullptr;
  decltype(&av_packet_alloc) allocPacket = nullptr;
  decltype(&av_packet_free) freePacket = nullptr;
  decltype(&av_packet_unref) unrefPacket = nullptr;
  decltype(&av_read_frame) readFrame = nullptr;
  decltype(&avformat_seek_file) seekFile = nullptr;
  decltype(&av_frame_alloc) allocFrame = nullptr;
  decltype(&av_frame_free) freeFrame = nullptr;
  decltype(&av_frame_clone) cloneFrame = nullptr;
  decltype(&av_frame_unref) unrefFrame = nullptr;
  decltype(&av_pix_fmt_desc_get) pixelFormat = nullptr;
  decltype(&avcodec_default_get_buffer2) defaultGetBuffer = nullptr;
  decltype(&avcodec_align_dimensions2) alignDimensions = nullptr;
  decltype(&av_buffer_create) createBuffer = nullptr;
  decltype(&av_buffer_unref) unrefBuffer = nullptr;
  decltype(&av_image_fill_linesizes) fillLinesizes = nullptr;
  decltype(&av_image_fill_plane_sizes) fillPlaneSizes = nullptr;

  // Looks every function up in the libraries (avcodec, avformat, avutil
  // handles); true when all were found. `missing` names the first that was not.
  bool Bind(void* avcodec, void* avformat, void* avutil, const char*& missing);
};
