#include "media/TaskStages.h"

#include "media/FilterGraph.h"
#include "media/MediaError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

namespace {

// The ebur128 filter's values as they stand after the frame; the last frame's are the whole sound's.
void noteLoudness(LoudnessMeasure& m, const AVDictionary* metadata) {
    auto value = [&](const char* key, double* out) {
        const AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
        if (!e)
            return false;
        *out = std::strtod(e->value, nullptr);
        return true;
    };
    double integrated = 0, range = 0, peak = 0;
    if (!value("lavfi.r128.I", &integrated))
        return;
    m.valid = true;
    m.integrated = integrated;
    if (value("lavfi.r128.LRA", &range))
        m.range = range;
    // A linear amplitude written with three decimals: counted at the top of its rounding, so the gain never
    // takes the peak above its aim.
    if (value("lavfi.r128.true_peak", &peak))
        m.truePeak = 20 * std::log10(peak + 0.0005);
}

} // namespace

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
    case FilterItem::Kind::Subtitle:
        burns_.push_back(std::move(item.burn));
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
        if (s.type == AVMEDIA_TYPE_AUDIO && t_.pass.measureLoudness)
            noteLoudness(s.loudness, f->metadata);
        f->pts = av_rescale_q(f->pts, sinkTb, s.enc->time_base);
        // Pictures that keep the source's times (no rate filter) may bring a time twice or backwards: the
        // encoder takes each time once, in order.
        if (s.type == AVMEDIA_TYPE_VIDEO && p.chain.frameRate.num == 0) {
            if (s.lastPts != AV_NOPTS_VALUE && f->pts <= s.lastPts)
                continue;
            s.lastPts = f->pts;
        }
        f->pict_type = AV_PICTURE_TYPE_NONE;
        // A fixed quantiser (MPEG-4's qscale) is read from each picture, not from the encoder's settings.
        if (s.type == AVMEDIA_TYPE_VIDEO && (s.enc->flags & AV_CODEC_FLAG_QSCALE))
            f->quality = s.enc->global_quality;
        if (s.type == AVMEDIA_TYPE_VIDEO && !burns_.empty())
            drawSubtitles(f, av_rescale_q(f->pts, s.enc->time_base, kMicroseconds));
        // A picture lasts one frame of the rate; kept source times count in a finer time base.
        const AVRational rate = s.enc->framerate;
        const std::int64_t length =
            s.type == AVMEDIA_TYPE_AUDIO ? f->nb_samples
            : rate.num > 0 && rate.den > 0
                ? std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), s.enc->time_base))
                : 1;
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

namespace {

// Full-range 8-bit RGB to the YUV of the output: BT.601, limited range unless the format is a full-range one.
void yuvOf(const std::uint8_t* rgb, bool fullRange, int& y, int& u, int& v) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    if (fullRange) {
        y = (77 * r + 150 * g + 29 * b + 128) >> 8;
        u = ((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128;
        v = ((128 * r - 107 * g - 21 * b + 128) >> 8) + 128;
    } else {
        y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
        u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
        v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    }
}

void blend(std::uint8_t& dst, int value, int alpha) {
    dst = std::uint8_t((dst * (255 - alpha) + value * alpha + 127) / 255);
}

} // namespace

// Subtitle pictures are drawn onto the finished picture: scaled as the source picture was, moved with its
// crop, and kept whole inside the picture, so a crop cannot cut a line off.
void FilterStage::drawSubtitles(AVFrame* frame, std::int64_t time) {
    while (!burns_.empty() && burns_.front()->end <= time)
        burns_.pop_front();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool planarYuv = desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
                           (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && desc->nb_components >= 3 &&
                           desc->comp[0].depth == 8;
    const BurnPlace& place = burnPlace_;
    const int croppedWidth = place.sourceWidth - place.cropLeft - place.cropRight;
    const int croppedHeight = place.sourceHeight - place.cropTop - place.cropBottom;
    if (!planarYuv || croppedWidth <= 0 || croppedHeight <= 0 || place.width <= 0 || place.height <= 0)
        return;
    bool writable = false;
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P ||
                           frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    for (const auto& picture : burns_) {
        if (picture->start > time || picture->end <= time)
            continue;
        const double canvasX =
            picture->canvasWidth > 0 ? double(place.sourceWidth) / picture->canvasWidth : 1;
        const double canvasY =
            picture->canvasHeight > 0 ? double(place.sourceHeight) / picture->canvasHeight : 1;
        const double scaleX = double(place.width) / croppedWidth;
        const double scaleY = double(place.height) / croppedHeight;
        for (const BurnPicture::Rect& r : picture->rects) {
            double w = r.width * canvasX * scaleX, h = r.height * canvasY * scaleY;
            // Larger than the picture: shrunk to fit, keeping its shape.
            const double fit = std::min({1.0, place.width / w, place.height / h});
            w *= fit;
            h *= fit;
            const int tw = std::max(1, int(w)), th = std::max(1, int(h));
            int tx = place.x + int((r.x * canvasX - place.cropLeft) * scaleX);
            int ty = place.y + int((r.y * canvasY - place.cropTop) * scaleY);
            tx = std::clamp(tx, place.x, place.x + place.width - tw);
            ty = std::clamp(ty, place.y, place.y + place.height - th);
            if (!writable) {
                check(av_frame_make_writable(frame), "Could not draw the subtitles");
                writable = true;
            }
            const int cw = desc->log2_chroma_w, ch = desc->log2_chroma_h;
            for (int y = 0; y < th; ++y) {
                const int sy = std::min(r.height - 1, int(std::int64_t(y) * r.height / th));
                for (int x = 0; x < tw; ++x) {
                    const int sx = std::min(r.width - 1, int(std::int64_t(x) * r.width / tw));
                    const std::uint8_t* px = &r.rgba[(std::size_t(sy) * r.width + sx) * 4];
                    if (px[3] == 0)
                        continue;
                    int yy, uu, vv;
                    yuvOf(px, fullRange, yy, uu, vv);
                    const int fx = tx + x, fy = ty + y;
                    blend(frame->data[0][std::size_t(fy) * frame->linesize[0] + fx], yy, px[3]);
                    // Each chroma sample takes the pixel at its top left corner.
                    if ((fx & ((1 << cw) - 1)) == 0 && (fy & ((1 << ch) - 1)) == 0) {
                        const std::size_t cx = std::size_t(fx >> cw), cy = std::size_t(fy >> ch);
                        blend(frame->data[1][cy * frame->linesize[1] + cx], uu, px[3]);
                        blend(frame->data[2][cy * frame->linesize[2] + cx], vv, px[3]);
                    }
                }
            }
        }
    }
}

} // namespace media::stages
