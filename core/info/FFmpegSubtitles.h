#pragma once
// The FFmpeg functions that convert text subtitles to ASS in this process
// (read, decode, encode and write as the ffmpeg program does), bound by name
// from the libraries a CFFmpegHelper holds. A library build without one of
// them still opens files; its subtitles are then converted by the program.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

struct SFFmpegSubtitles {
  decltype(&avcodec_find_decoder) findDecoder = nullptr;
  decltype(&avcodec_find_encoder) findEncoder = nullptr;
  decltype(&avcodec_descriptor_get) descriptor = nullptr;
  decltype(&avcodec_alloc_context3) allocContext = nullptr;
  decltype(&avcodec_free_context) freeContext = nullptr;
  decltype(&avcodec_parameters_to_context) parametersToContext = nullptr;
  decltype(&avcodec_parameters_from_context) parametersFromContext = nullptr;
  decltype(&avcodec_open2) open = nullptr;
  decltype(&avcodec_decode_subtitle2) decode = nullptr;
  decltype(&avcodec_encode_subtitle) encode = nullptr;
  decltype(&avsubtitle_free) freeSubtitle = nullptr;
  decltype(&av_packet_alloc) allocPacket = nullptr;
  decltype(&av_packet_free) freePacket = nullptr;
  decltype(&av_packet_unref) unrefPacket = nullptr;
  decltype(&av_packet_rescale_ts) rescalePacket = nullptr;
  decltype(&av_find_input_format) findInputFormat = nullptr;
  decltype(&av_read_frame) readFrame = nullptr;
  decltype(&avformat_alloc_output_context2) allocOutput = nullptr;
  decltype(&avformat_new_stream) newStream = nullptr;
  decltype(&avformat_write_header) writeHeader = nullptr;
  decltype(&av_interleaved_write_frame) writeFrame = nullptr;
  decltype(&av_write_trailer) writeTrailer = nullptr;
  decltype(&avformat_free_context) freeOutput = nullptr;
  decltype(&avio_open) openFile = nullptr;
  decltype(&avio_closep) closeFile = nullptr;
  decltype(&av_rescale_q) rescale = nullptr;
  decltype(&av_mallocz) allocZeroed = nullptr;

  // Looks every function up in the libraries (avcodec, avformat, avutil
  // handles); true when all were found. `missing` names the first that was not.
  bool Bind(void* avcodec, void* avformat, void* avutil, const char*& missing);
};
