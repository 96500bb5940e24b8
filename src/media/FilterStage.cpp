#include "media/TaskStages.h"

#include "media/FilterGraph.h"
#include "media/MediaError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>

namespace media::stages {

std::string videoSourceArgs(int width, int height, AVPixelFormat format, AVRational timeBase, AVRational sar,
                            AVRational rate) {
    char args[512];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width,
                  height, int(format), timeBase.num, timeBase.den, sar.num, sar.den);
    std::string text = args;
    if (rate.num > 0 && rate.den > 0)
        text += ":frame_rate=" + ratioText(rate);
    return text;
}

const char* fieldOrderText(FieldOrder fields) {
    return fields == FieldOrder::TopFirst ? "top field first" : "bottom field first";
}

void FilterStage::buildVideo(int slot, const VideoSource& source, const VideoChainSettings& chain) {
    PieceGraphs& p = pieces_[slot];
    p.inputTimeBase = source.timeBase;
    p.source = source;
    p.chain = chain;
    buildVideoGraphs(slot);
}

void FilterStage::buildVideoGraphs(int slot) {
    PieceGraphs& p = pieces_[slot];
    const bool hook = hooks_[slot].on;
    VideoSource source = p.source;
    VideoChainSettings chain = p.chain;
    const std::string upright = uprightFilterChain(chain.fields, chain.orientation);
    p.hookGraph.reset();
    p.hookSrc = p.hookSink = nullptr;
    p.hookFilters.clear();
    if (hook && !upright.empty()) {
        p.hookFilters = upright + ",format=pix_fmts=rgb24";
        buildGraph(p.hookGraph, p.hookSrc, p.hookSink, "buffer",
                   videoSourceArgs(source.width, source.height, source.format, source.timeBase, source.sar,
                                   source.rate),
                   "buffersink", p.hookFilters);
        chain.sourceWidth = av_buffersink_get_w(p.hookSink);
        chain.sourceHeight = av_buffersink_get_h(p.hookSink);
        chain.fields = FieldOrder::Progressive;
        chain.orientation = {};
        source.timeBase = av_buffersink_get_time_base(p.hookSink);
        source.sar = av_buffersink_get_sample_aspect_ratio(p.hookSink);
        source.rate = av_buffersink_get_frame_rate(p.hookSink);
    }
    p.filters = videoFilterChain(chain);
    p.graphTimeBase = source.timeBase;
    const AVPixelFormat format = hook ? AV_PIX_FMT_RGB24 : source.format;
    buildGraph(p.graph, p.src, p.sink, "buffer",
               videoSourceArgs(chain.sourceWidth, chain.sourceHeight, format, source.timeBase, source.sar,
                               source.rate),
               "buffersink", p.filters);
}

void FilterStage::buildAudio(int slot, AVRational inputTimeBase, const std::string& args,
                             const std::string& filters, int frameSize) {
    PieceGraphs& p = pieces_[slot];
    p.inputTimeBase = inputTimeBase;
    p.graphTimeBase = inputTimeBase;
    p.filters = filters;
    buildGraph(p.graph, p.src, p.sink, "abuffer", args, "abuffersink", p.filters);
    if (frameSize > 0)
        av_buffersink_set_frame_size(p.sink, unsigned(frameSize));
}

void FilterStage::closePiece() {
    for (PieceGraphs& p : pieces_)
        p = {};
}

// The stage holds still while the task is paused, so no frame hook runs then. A stop is the reading
// stage's to act on.
void FilterStage::work(FilterItem& item) {
    switch (item.kind) {
    case FilterItem::Kind::Frame:
        filterDecoded(item.slot, item.frame.get(), item.time);
        break;
    case FilterItem::Kind::StreamEnd:
        if (pieces_[item.slot].hookGraph)
            hookThroughGraph(item.slot, nullptr, item.time);
        filterFrame(item.slot, nullptr, item.time);
        break;
    case FilterItem::Kind::PieceEnd:
        pieceDone_();
        break;
    }
}

// Some files say nothing of their fields (DV, MPEG-4 in AVI) while the decoder marks every picture.
void FilterStage::checkFields(int slot, const AVFrame* frame) {
    PieceGraphs& p = pieces_[slot];
    p.fieldsChecked = true;
    if (p.chain.fields != FieldOrder::Progressive || !frame->interlaced_frame)
        return;
    p.chain.fields = frame->top_field_first ? FieldOrder::TopFirst : FieldOrder::BottomFirst;
    buildVideoGraphs(slot);
    t_.ctl.log(std::string("  the decoder marks the pictures interlaced (") + fieldOrderText(p.chain.fields) +
               "): deinterlaced, filters " + (p.hookGraph ? p.hookFilters + " before the frame hook, " : "") +
               p.filters);
}

// A decoded frame goes through the frame hook, when there is one, and the stream's graph.
void FilterStage::filterDecoded(int slot, AVFrame* frame, std::int64_t outputTime) {
    if (t_.streams[slot].type == AVMEDIA_TYPE_VIDEO && !pieces_[slot].fieldsChecked)
        checkFields(slot, frame);
    if (!hooks_[slot].on) {
        filterFrame(slot, frame, 0);
    } else if (pieces_[slot].hookGraph) {
        hookThroughGraph(slot, frame, 0);
    } else {
        FramePtr rgb = hookFrame(slot, frame, outputTime);
        filterFrame(slot, rgb.get(), 0);
    }
}

FramePtr FilterStage::hookBuffer(int slot, int w, int h) {
    HookState& hook = hooks_[slot];
    const int stride = (w * 3 + 63) & ~63;
    const int size = stride * h + 64;
    // Pooled buffers: the filter graph may still hold the previous picture while this one is made.
    if (!hook.pool || hook.poolSize != size) {
        hook.pool.reset(av_buffer_pool_init(size, nullptr));
        hook.poolSize = size;
    }
    FramePtr rgb = makeFrame();
    rgb->buf[0] = av_buffer_pool_get(hook.pool.get());
    if (!rgb->buf[0])
        throw std::bad_alloc();
    rgb->data[0] = rgb->buf[0]->data;
    rgb->linesize[0] = stride;
    rgb->width = w;
    rgb->height = h;
    rgb->format = AV_PIX_FMT_RGB24;
    return rgb;
}

// Gives the hook the picture; false when the picture is to be kept as it was before the call.
bool FilterStage::callHook(int slot, AVFrame* rgb, std::int64_t outputTime) {
    HookState& hook = hooks_[slot];
    bool keep = true;
    if (!hook.stopped) {
        CustomHookInfo info;
        info.TaskIndex = t_.index;
        info.Pixels = rgb->data[0];
        info.Width = rgb->width;
        info.Height = rgb->height;
        info.Stride = rgb->linesize[0];
        info.FrameNumber = hook.frames;
        info.Pts = outputTime;
        try {
            t_.ctl.hook(info);
            keep = info.Update;
            hook.stopped = info.StopHooking;
        } catch (const std::exception& e) {
            t_.ctl.log(std::string("Error occurs OnCustomHook: ") + e.what());
            keep = false;
        } catch (...) {
            t_.ctl.log("Error occurs OnCustomHook: unknown exception");
            keep = false;
        }
    }
    ++hook.frames;
    return keep;
}

FramePtr FilterStage::hookFrame(int slot, AVFrame* decoded, std::int64_t outputTime) {
    HookState& hook = hooks_[slot];
    const int w = decoded->width, h = decoded->height;
    FramePtr rgb = hookBuffer(slot, w, h);
    check(av_frame_copy_props(rgb.get(), decoded), "Could not copy the frame properties");
    hook.sws.reset(sws_getCachedContext(hook.sws.release(), w, h, AVPixelFormat(decoded->format), w, h,
                                        AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!hook.sws)
        throw MediaError("Could not convert the frame to RGB for the frame hook");
    auto convert = [&] {
        sws_scale(hook.sws.get(), decoded->data, decoded->linesize, 0, h, rgb->data, rgb->linesize);
    };
    convert();
    if (!callHook(slot, rgb.get(), outputTime))
        convert();
    return rgb;
}

// The hook's own graph deinterlaces and turns the picture; its output, upright and in RGB, goes through the
// hook into the stream's graph. A null frame ends it at sourceEnd.
void FilterStage::hookThroughGraph(int slot, AVFrame* frame, std::int64_t sourceEnd) {
    PieceGraphs& p = pieces_[slot];
    if (frame)
        check(av_buffersrc_add_frame_flags(p.hookSrc, frame, 0), "Could not filter a frame");
    else
        check(av_buffersrc_close(p.hookSrc, sourceEnd, AV_BUFFERSRC_FLAG_PUSH), "Could not finish filtering");
    const AVRational timeBase = av_buffersink_get_time_base(p.hookSink);
    for (;;) {
        const int ret = av_buffersink_get_frame(p.hookSink, upright_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, "Could not filter a frame");
        AVFrame* shown = upright_.get();
        FramePtr rgb = hookBuffer(slot, shown->width, shown->height);
        check(av_frame_copy_props(rgb.get(), shown), "Could not copy the frame properties");
        check(av_frame_copy(rgb.get(), shown), "Could not copy a frame for the frame hook");
        const bool keep = callHook(slot, rgb.get(), av_rescale_q(shown->pts, timeBase, kMicroseconds));
        filterFrame(slot, keep ? rgb.get() : shown, 0);
        av_frame_unref(shown);
    }
}

// A frame into the stream's graph, or with none the graph's end at sourceEnd (the input's time base), and
// what comes out on to the encoder.
void FilterStage::filterFrame(int slot, AVFrame* frame, std::int64_t sourceEnd) {
    OutputStream& s = t_.streams[slot];
    PieceGraphs& p = pieces_[slot];
    if (frame)
        check(av_buffersrc_add_frame_flags(p.src, frame, 0), "Could not filter a frame");
    else
        // Closed at the end time of the last frame, so the rate filter keeps that frame too.
        check(av_buffersrc_close(p.src,
                                 sourceEnd == AV_NOPTS_VALUE
                                     ? sourceEnd
                                     : av_rescale_q(sourceEnd, p.inputTimeBase, p.graphTimeBase),
                                 AV_BUFFERSRC_FLAG_PUSH),
              "Could not finish filtering");
    const AVRational sinkTb = av_buffersink_get_time_base(p.sink);
    for (;;) {
        FramePtr filtered = makeFrame();
        const int ret = av_buffersink_get_frame(p.sink, filtered.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, "Could not filter a frame");
        AVFrame* f = filtered.get();
        f->pts = av_rescale_q(f->pts, sinkTb, s.enc->time_base);
        f->pict_type = AV_PICTURE_TYPE_NONE;
        const std::int64_t length = s.type == AVMEDIA_TYPE_AUDIO ? f->nb_samples : 1;
        EncodeItem item;
        item.slot = slot;
        item.time = av_rescale_q(f->pts, s.enc->time_base, kMicroseconds);
        item.number = hooks_[slot].frames;
        item.frame = std::move(filtered);
        s.endTime =
            std::max(s.endTime.load(), av_rescale_q(f->pts + length, s.enc->time_base, kMicroseconds));
        if (!t_.encodeQueue.push(std::move(item)))
            throw StageCancelled();
    }
}

} // namespace media::stages
