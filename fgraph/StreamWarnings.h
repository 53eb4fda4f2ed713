#pragma once

// The texts that nodes pass to GraphWatchDelegate::streamWarning(). The
// same text for the same loss, whichever node notices it, so that the graph
// says it once per stream.

#include <string>

namespace fg::warning {

// Pages missing or damaged, frames that do not decode, packets too large to
// hand on. In a voice stream what is lost plays as silence.
inline constexpr const char* dataLost = "part of it is damaged or missing";
// The stream's time stamps jump too far to be lost or repeated data.
inline constexpr const char* timeJump = "its time stamps jump; what follows may be out of place";

// The file goes on with a further recording after the first one ended (as
// two files joined together make); said once, of the file, not of a stream.
inline constexpr const char* chained = "several recordings are chained in it; only the first is played";

// A stream of more channels than the two legs of a call.
inline std::string channelsNotPlayed(unsigned channels)
{
    return "it has " + std::to_string(channels) + " channels; only the first two are played";
}

// A stream whose header the decoder cannot use; `why` says what is wrong.
inline std::string undecodable(const std::string& why)
{
    return "it cannot be decoded: " + why;
}

} // namespace fg::warning
