#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class Recording;

// Speech made at test time: Debian's flite says a text, and sox passes it
// through a telephone line (300-3400 Hz, 8 kHz mu-law) into the 8 kHz
// 16-bit samples a leg holds.
namespace SpeechMaterial {

// Empty, with *why, when flite or sox is missing or fails.
std::vector<int16_t> telephone(const QString& text, const QString& voice, QString* why);

// A complete recording of one leg holding `samples`.
std::shared_ptr<Recording> recordingOf(const std::vector<int16_t>& samples);

} // namespace SpeechMaterial
