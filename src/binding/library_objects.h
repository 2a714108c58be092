// Owners for media library objects. Each deleter calls the library through
// the bound function tables.
#pragma once

#include <memory>

#include "binding/media_libraries.h"

namespace ombrel {

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { lav::avcodec_free_context(&context); }
};
// A context the program allocated and never opened as an input.
struct FormatContextDeleter {
  void operator()(AVFormatContext* context) const { lav::avformat_free_context(context); }
};
// A context opened with avformat_open_input, and what its reading relies on
// that the library does not own (a reader of our own, the state its
// interrupt callback looks at): released after the context is closed.
struct InputContextDeleter {
  std::shared_ptr<void> readingAids;
  void operator()(AVFormatContext* context) {
    lav::avformat_close_input(&context);
    readingAids.reset();
  }
};
struct ScalerDeleter {
  void operator()(SwsContext* context) const { lav::sws_freeContext(context); }
};
struct ResamplerDeleter {
  void operator()(SwrContext* context) const { lav::swr_free(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { lav::av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { lav::av_packet_free(&packet); }
};
struct FilterGraphDeleter {
  void operator()(AVFilterGraph* graph) const { lav::avfilter_graph_free(&graph); }
};
// The labelled pad list of a filter description (avfilter_inout_alloc).
struct FilterInOutDeleter {
  void operator()(AVFilterInOut* list) const { lav::avfilter_inout_free(&list); }
};
struct BitstreamFilterDeleter {
  void operator()(AVBSFContext* context) const { lav::av_bsf_free(&context); }
};
struct ParserDeleter {
  void operator()(AVCodecParserContext* parser) const { lav::av_parser_close(parser); }
};
struct AudioFifoDeleter {
  void operator()(AVAudioFifo* fifo) const { lav::av_audio_fifo_free(fifo); }
};
struct DictionaryDeleter {
  void operator()(AVDictionary* dictionary) const { lav::av_dict_free(&dictionary); }
};
struct LibraryMemoryDeleter {
  void operator()(void* memory) const { lav::av_free(memory); }
};
// An I/O context of avio_alloc_context, with the buffer it holds then.
struct IoContextDeleter {
  void operator()(AVIOContext* io) const {
    lav::av_freep(&io->buffer);
    lav::avio_context_free(&io);
  }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;
using BitstreamFilterPtr = std::unique_ptr<AVBSFContext, BitstreamFilterDeleter>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryDeleter>;
using LibraryTextPtr = std::unique_ptr<char, LibraryMemoryDeleter>;
using LibraryBufferPtr = std::unique_ptr<uint8_t, LibraryMemoryDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

}  // namespace ombrel
