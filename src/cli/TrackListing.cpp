/*
 * Builds the listing as one string in a single pass over the probe's tracks, chapters and tags,
 * and leaves printing to the caller. Optional fields bring their own separator, so an empty one
 * leaves no stray comma.
 */
#include "cli/TrackListing.h"

#include "media/Probe.h"
#include "media/TrackText.h"

namespace cli {

std::string trackListing(const media::Probe& probe) {
    std::string out;
    if (!probe.Tracks().empty())
        out += "Tracks:\n";
    for (const media::TrackInfo& t : probe.Tracks()) {
        // The stream's own index, not a running count, so numbers may skip, as in 0, 1, 3.
        std::string line =
            "  " + std::to_string(t.Index) + ": " + media::TrackKindName(t.Kind) + " " + t.Codec;
        const std::string details = media::TrackDetails(t);
        // Subtitle details go in brackets after the codec, those of other kinds after a comma.
        if (!details.empty())
            line += t.Kind == media::TrackKind::Subtitle ? " (" + details + ")" : ", " + details;
        if (!t.Language.empty())
            line += ", " + media::PlainText(t.Language);
        if (!t.Title.empty())
            line += ", " + media::QuotedText(t.Title);
        if (const std::string flags = media::TrackFlags(t); !flags.empty())
            line += ", " + flags;
        out += line + "\n";
    }
    if (!probe.Chapters().empty())
        out += "Chapters:\n";
    // Chapters, unlike tracks, are counted here, from 1.
    int number = 0;
    for (const media::ChapterInfo& c : probe.Chapters()) {
        out += "  " + std::to_string(++number) + ": " + media::FormatTimeText(c.Start) + " - " +
               media::FormatTimeText(c.End);
        if (!c.Title.empty())
            out += " " + media::QuotedText(c.Title);
        out += "\n";
    }
    if (!probe.Tags().empty())
        out += "Tags:\n";
    for (const auto& [name, value] : probe.Tags())
        out += "  " + media::PlainText(name) + ": " + media::PlainText(value) + "\n";
    return out;
}

} // namespace cli
