#include "media/TaskStages.h"

#include "media/MediaError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace media::stages {

void EncodeStage::openOutput() {
    AVFormatContext* raw = nullptr;
    const std::string& path = t_.opt.OutputPath;
    const char* container = t_.opt.ContainerFormat.empty() ? nullptr : t_.opt.ContainerFormat.c_str();
    // The container follows the output's own name, not the hidden name it is written under; the muxer's
    // URL is the file actually written, which is what muxers that reopen their file read back.
    const AVOutputFormat* guessed = container ? nullptr : av_guess_format(nullptr, path.c_str(), nullptr);
    const int ret = container || guessed
                        ? avformat_alloc_output_context2(&raw, guessed, container, t_.writePath.c_str())
                        : AVERROR_MUXER_NOT_FOUND;
    if (ret < 0 || !raw)
        throw MediaError(container ? "Unknown container \"" + t_.opt.ContainerFormat + "\""
                                   : "No container is known for \"" + path + "\"",
                         ret);
    t_.oc.reset(raw);
}

void EncodeStage::writeHeader() {
    AVFormatContext* oc = t_.oc.get();
    if (!(oc->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&oc->pb, t_.writePath.c_str(), AVIO_FLAG_WRITE),
              [&] { return "Could not write \"" + t_.opt.OutputPath + "\""; });
    check(avformat_write_header(oc, nullptr), "Could not start the output file");
    headerWritten_ = true;
}

// The stage holds still while the task is paused, so no preview picture comes then.
void EncodeStage::work(EncodeItem& item) {
    OutputStream& s = t_.streams[item.slot];
    if (item.packet) {
        s.bytes += item.packet->size;
        ++s.packets;
        check(av_interleaved_write_frame(t_.oc.get(), item.packet.get()),
              [&] { return "Could not write to \"" + t_.opt.OutputPath + "\""; });
        return;
    }
    if (s.type == AVMEDIA_TYPE_VIDEO && t_.ctl.previewWanted())
        sendPreview(item.frame.get(), item.time, item.number);
    encode(s, item.frame.get());
}

void EncodeStage::finish(bool flush) {
    if (!headerWritten_)
        return;
    if (flush) {
        for (OutputStream& s : t_.streams)
            if (s.active && !s.copy && s.enc && s.type != AVMEDIA_TYPE_SUBTITLE)
                encode(s, nullptr);
    }
    headerWritten_ = false;
    if (flush)
        check(av_write_trailer(t_.oc.get()), "Could not finish the output file");
    else
        av_write_trailer(t_.oc.get());
}

void EncodeStage::sendPreview(const AVFrame* f, std::int64_t time, std::int64_t number) {
    previewSws_.reset(sws_getCachedContext(previewSws_.release(), f->width, f->height,
                                           AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_RGB24,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!previewSws_)
        return;
    PreviewInfo info;
    info.TaskIndex = t_.index;
    info.FrameNumber = number;
    info.Pts = time;
    info.Picture.Width = f->width;
    info.Picture.Height = f->height;
    // Aligned rows and a spare tail: the converter's vector code writes whole blocks.
    info.Picture.Stride = (f->width * 3 + 31) & ~31;
    info.Picture.Pixels.resize(std::size_t(info.Picture.Stride) * f->height + 64);
    uint8_t* dst[4] = {info.Picture.Pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {info.Picture.Stride, 0, 0, 0};
    sws_scale(previewSws_.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
    t_.ctl.preview(info);
}

// The analysis of the picture's first pass, as FFmpeg's own command line keeps it: what the encoder leaves in
// stats_out after each packet (the MPEG family a line per picture, VPx all of it at the end).
void EncodeStage::takeStats(const AVCodecContext* enc) {
    if (enc->codec_type != AVMEDIA_TYPE_VIDEO || !enc->stats_out || lastStats_ == enc->stats_out)
        return;
    lastStats_ = enc->stats_out;
    t_.stats += lastStats_;
}

void EncodeStage::encode(OutputStream& s, AVFrame* frame) {
    AVCodecContext* enc = s.enc.get();
    FramePtr padded;
    if (frame && s.type == AVMEDIA_TYPE_AUDIO && enc->frame_size > 0 && frame->nb_samples < enc->frame_size &&
        !(s.encoder->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME))) {
        // The last block of an encoder with fixed frames is filled up with silence.
        padded = makeFrame();
        padded->format = frame->format;
        padded->sample_rate = frame->sample_rate;
        padded->nb_samples = enc->frame_size;
        check(av_channel_layout_copy(&padded->ch_layout, &frame->ch_layout),
              "Could not pad the last audio frame");
        check(av_frame_get_buffer(padded.get(), 0), "Could not pad the last audio frame");
        const int channels = frame->ch_layout.nb_channels;
        av_samples_set_silence(padded->extended_data, 0, enc->frame_size, channels,
                               AVSampleFormat(frame->format));
        av_samples_copy(padded->extended_data, frame->extended_data, 0, 0, frame->nb_samples, channels,
                        AVSampleFormat(frame->format));
        padded->pts = frame->pts;
        frame = padded.get();
    }
    const auto failed = [&] { return std::string("The encoder ") + s.encoder->name + " failed"; };
    check(avcodec_send_frame(enc, frame), failed);
    for (;;) {
        const int ret = avcodec_receive_packet(enc, encoded_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            // Some encoders give their whole analysis once at the end, without a packet.
            if (ret == AVERROR_EOF && t_.pass.videoPass == 1)
                takeStats(enc);
            return;
        }
        check(ret, failed);
        if (t_.pass.videoPass == 1)
            takeStats(enc);
        s.bytes += encoded_->size;
        ++s.packets;
        encoded_->stream_index = s.out->index;
        av_packet_rescale_ts(encoded_.get(), enc->time_base, s.out->time_base);
        check(av_interleaved_write_frame(t_.oc.get(), encoded_.get()),
              [&] { return "Could not write to \"" + t_.opt.OutputPath + "\""; });
    }
}

} // namespace media::stages
