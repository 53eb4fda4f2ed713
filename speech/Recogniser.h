#pragma once

#include "recording/Transcript.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

// Speech to words: 16 kHz mono 16-bit samples in, words with times,
// confidences and the dictionary's phones of what was heard out. One stretch of audio (a leg) at a time, fed in pieces
// of any size; a phrase is decoded once the pause after it is heard (or
// once it is 8 s long), and the last at finish(). A feed() that completes
// a phrase takes a fraction of the phrase's length (a second or two at
// most); the others return at once. Times count from begin().
//
// Built on libpocketsphinx and Debian's en-us model; without them (a build
// without the library) open() fails and says so, and the rest of the
// program goes on without speech.
//
// Threads: one thread at a time, any thread; open() loads a large model
// (a second or two), so it belongs on a worker, never the GUI thread.
class Recogniser {
public:
    static constexpr unsigned SampleRate = 16000;

    Recogniser();
    ~Recogniser();

    Recogniser(const Recogniser&) = delete;
    Recogniser& operator=(const Recogniser&) = delete;

    // Where the model is looked for unless open() is given a directory:
    // the one the library's package installs.
    static QString defaultModelDirectory();
    // Whether open() can succeed, without loading anything: false with
    // *why ("speech recognition is not available: ...") when the library
    // was not built in or the model's files are missing.
    static bool isAvailable(const QString& modelDirectory, QString* why);

    bool open(const QString& modelDirectory = defaultModelDirectory());
    bool isOpen() const;
    QString errorString() const { return m_error; }

    void begin();
    // False when the decoder failed (errorString() says how); the words
    // heard so far stay.
    bool feed(const short* samples, size_t count);
    bool finish();
    // The words completed since the last call.
    std::vector<Transcript::Word> takeWords();
    // What was also heard likely enough over those words' phrases (see
    // Transcript::Leg::alternatives), since the last call.
    std::vector<Transcript::Word> takeAlternatives();

private:
    bool fail();

    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
    QString m_error;
};
