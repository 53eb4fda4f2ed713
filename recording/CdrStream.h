#pragma once

#include <memory>
#include <ostream>
#include <streambuf>

class Recording;

// A byte stream into a recording's call detail record, for the file writer
// that gathers it. Shares the recording, so it may outlive the graph's
// other users. Graph thread only.
class CdrStream : public std::ostream {
public:
    explicit CdrStream(std::shared_ptr<Recording> recording);
    ~CdrStream() override;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::shared_ptr<Recording> recording);

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        std::shared_ptr<Recording> recording_;
    };

    Buffer buffer_;
};
