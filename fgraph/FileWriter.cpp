/*
 * Drains the samples waiting at the input pin into an output stream, releasing each one whether or
 * not it was written; the node only creates and adds that pin.
 */
#include "FileWriter.h"

#include "Connection.h"

#include <iostream>

namespace fg {

namespace {
constexpr unsigned poolSize = 15;
constexpr unsigned bufferSize = 40960;
} // namespace

FileWriterInputPin::FileWriterInputPin(FilterNode* node, std::ostream* stream, MediaType type, bool skipFirst)
    : Pin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_(std::move(type))
    , stream_(stream)
    , skipFirst_(skipFirst)
{
}

FileWriterInputPin::~FileWriterInputPin()
{
    if (stream_ && stream_ != &std::cout) {
        stream_->flush();
        delete stream_;
    }
    stream_ = nullptr;
}

bool FileWriterInputPin::acceptConnection(Pin* source)
{
    // Not kept here: Graph::connect() reads it back from the pin, records it and deletes it when
    // the graph goes.
    new Connection(poolSize, bufferSize, source, this);
    return true;
}

void FileWriterInputPin::onProcess()
{
    while (Sample* s = takeSample()) {
        if (stream_) {
            // Cleared by the sample it drops, so just one is lost, whatever its length; without a
            // stream the flag stays as it is.
            if (skipFirst_) {
                skipFirst_ = false;
            } else {
                stream_->write(reinterpret_cast<const char*>(s->data), s->length);
                stream_->flush();
            }
        }
        releaseSample(s);
    }
}

FileWriter::FileWriter(const std::string& name, std::ostream* stream, MediaType type, bool skipFirst)
    : FilterNode(name, NodeType::Reader)
    , input_(new FileWriterInputPin(this, stream, std::move(type), skipFirst))
{
    addPin(input_);
}

} // namespace fg
