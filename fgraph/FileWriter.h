#pragma once

#include "FilterNode.h"
#include "MediaType.h"
#include "Pin.h"

#include <ostream>
#include <string>

namespace fg {

// Writes the payload of every sample, unchanged and in arrival order, to a
// byte stream, flushing after each; optionally drops the first sample
// (a stream's identifying packet).
//
// Owns the stream unless it is std::cout, and deletes it when destroyed.
// Without a stream, samples are taken and dropped. Graph thread only.
class FileWriterInputPin : public Pin {
public:
    FileWriterInputPin(FilterNode* node, std::ostream* stream, MediaType type, bool skipFirst);
    ~FileWriterInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    bool acceptConnection(Pin* source) override;
    void onProcess() override;

    std::ostream* stream() const { return stream_; }
    bool skipFirst() const { return skipFirst_; }
    void setSkipFirst(bool skip) { skipFirst_ = skip; }

private:
    MediaType type_;
    std::ostream* stream_;
    bool skipFirst_;
};

// A sink of any media type into a byte stream.
class FileWriter : public FilterNode {
public:
    FileWriter(const std::string& name, std::ostream* stream, MediaType type, bool skipFirst);

    FileWriterInputPin* input() const { return input_; }

private:
    FileWriterInputPin* input_;
};

} // namespace fg
