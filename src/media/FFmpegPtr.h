/*
 * Gives raw FFmpeg handles move-only ownership: each alias pairs a type with a stateless deleter,
 * which unique_ptr runs on reset or destruction but not for null. AVFormatContext has two aliases
 * because reading and writing contexts are torn down differently, so the alias must match how the
 * context was opened. makeFrame and makePacket turn a failed allocation into std::bad_alloc, so
 * their callers need no null check.
 */
#pragma once

// Owning pointers for FFmpeg objects, each freed by its own function, so no path leaks.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace media {

struct InputContextDeleter {
    // The call nulls only this by-value copy of the pointer, which unique_ptr has already given
    // up.
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct OutputContextDeleter {
    void operator()(AVFormatContext* p) const {
        // avformat_free_context does not close the output's I/O, so that comes first; a context
        // whose file was never opened has a null pb and is just freed.
        if (p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct BufferPoolDeleter {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolDeleter>;

inline FramePtr makeFrame() {
    FramePtr f(av_frame_alloc());
    if (!f)
        throw std::bad_alloc();
    return f;
}

inline PacketPtr makePacket() {
    PacketPtr p(av_packet_alloc());
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace media
