/*
 * Passes bytes written to the ostream straight to the recording's appendCdr(); the buffer sets up
 * no put area, so nothing waits for a flush.
 */
#include "CdrStream.h"

#include "Recording.h"

CdrStream::Buffer::Buffer(std::shared_ptr<Recording> recording)
    : recording_(std::move(recording))
{
}

CdrStream::Buffer::int_type CdrStream::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    recording_->appendCdr(&byte, 1);
    return c;
}

std::streamsize CdrStream::Buffer::xsputn(const char* s, std::streamsize n)
{
    recording_->appendCdr(s, qsizetype(n));
    return n;
}

CdrStream::CdrStream(std::shared_ptr<Recording> recording)
    : std::ostream(nullptr)
    , buffer_(std::move(recording))
{
    // Attached here because buffer_ is constructed after the ostream base; rdbuf() also clears the
    // badbit that the null buffer set.
    rdbuf(&buffer_);
}

CdrStream::~CdrStream() = default;
