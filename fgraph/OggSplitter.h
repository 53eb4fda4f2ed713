#pragma once

#include "FilterNode.h"
#include "MediaType.h"
#include "Pin.h"

#include <ogg/ogg.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fg {

class OggSplitter;
class OggSplitterInputPin;

// One logical stream of the multiplex. Delivers one packet per sample into
// its consumer's pool, stamped with the packet's granule position.
//
// A packet larger than the consumer's samples is handed to the consumer of
// a voice stream (the kinds in splitsPackets()) in consecutive samples, all
// but the last marked `continued`, all of them delivered together so that
// the consumer never sees part of a packet (a consumer that takes the
// pieces on their own, Pin::takesPacketPieces(), gets them as samples come
// free, so a packet of any size passes); any other consumer, and a voice
// consumer whose whole pool is too small, loses the packet, with one line
// on standard output and a stream warning.
//
// A page whose sequence number was seen already (a repeated page) is
// skipped; a gap in the sequence (a lost or damaged page) marks the next
// packet `discontinuity` and is reported once as a stream warning. A
// stream that ends without its end-of-stream page has lost its end, and a
// page with a negative granule position (other than -1, "no packet ends
// here") is damaged: its position is cleared, and either is reported the
// same way.
//
// A voice stream's page whose granule position goes back, or ahead by more
// than twice the largest step between the pages before it, waits for the
// stream's next page before it is paged in: a position outside the range
// its two neighbours give (when they agree with each other) is a damaged
// number, not a jump of the clock or lost pages. It is cleared, so that the
// page's packets follow on from the ones before, and reported as damage;
// one bad number cannot move the rest of the stream. Pages in step pass at
// once.
//
// Owned by the splitter node; created and announced by the input pin when
// the stream's first page arrives. Graph thread only.
class OggSplitterOutputPin : public Pin {
public:
    OggSplitterOutputPin(const std::string& id, uint32_t serial, OggSplitter* splitter, OggSplitterInputPin* input,
                         MediaType type);
    ~OggSplitterOutputPin() override;

    const MediaType& mediaType() const override { return type_; }
    // The consumer gave a sample back: the splitter goes on where it stopped.
    void onProcess() override;

    // Pages the page in and hands on every complete packet; false when the
    // consumer ran out of free samples (what did not fit waits here).
    bool pushPage(ogg_page* page);
    // Hands on the packets that waited for free samples; false while they
    // still do not fit.
    bool drain();

    // The input has ended: pages in the page that waits for a successor.
    // False as drain().
    bool releaseHeldPage();
    bool holdsPage() const { return pageHeld_; }
    // The stream's end-of-stream page has come by, whether it was read or not.
    bool ended() const { return ended_; }
    // The input has ended: says whether the stream lost its end.
    void noteInputEnd();

    uint32_t serial() const { return serial_; }
    // Bytes libogg keeps for this stream: stays flat for streams nobody takes.
    long bufferedBytes() const { return stream_.body_storage; }

private:
    enum class Outcome { Delivered, Dropped, Blocked };

    // Somebody is connected who still reads.
    bool accepting() const;
    Outcome deliver(const uint8_t* data, size_t size, int64_t granule, bool eos, bool afterGap);
    // A packet larger than a sample to a consumer that takes its pieces on
    // their own, from `sent_` on.
    Outcome deliverPieces(const uint8_t* data, size_t size, int64_t granule, bool eos, bool afterGap);
    // The page's position is too far from the ones before to be believed
    // before the next page confirms it.
    bool outOfStep(int64_t granule) const;
    static void clearGranule(ogg_page* page);
    void pageIn(ogg_page* page);
    void holdPage(const ogg_page* page);
    // Pages in the waiting page, its position judged by its successor's.
    void pageInHeld(int64_t nextGranule);
    void noteLoss();

    MediaType type_;
    uint32_t serial_;
    OggSplitterInputPin* input_;
    ogg_stream_state stream_;
    bool splits_;

    // A packet that found no room, copied out of libogg because the next
    // page-in may move libogg's buffer.
    std::vector<uint8_t> held_;
    int64_t heldGranule_ = 0;
    bool heldEos_ = false;
    bool heldGap_ = false;
    bool holding_ = false;
    // Data was lost before the next packet.
    bool gap_ = false;
    // Sequence number the next page should have; -1 before the first.
    int64_t nextPage_ = -1;
    // Samples taken for the pieces of an oversized packet; delivered
    // together once there are enough of them.
    std::vector<Sample*> hand_;
    // Bytes of the current packet handed on piece by piece.
    size_t sent_ = 0;
    // The voice page that waits for its successor's granule position, its
    // header and body.
    std::vector<uint8_t> heldPage_;
    long heldHeaderLength_ = 0;
    bool pageHeld_ = false;
    // Granule position of the last page paged in that had one, and the
    // largest step between two such pages that came in step.
    int64_t lastGranule_ = -1;
    int64_t largestStep_ = 0;
    bool pagedAny_ = false;
    bool eosPaged_ = false;
    bool ended_ = false;
};

// Frames the incoming byte stream into pages and routes each page to the
// output pin of its logical stream.
//
// A file of several recordings one after the other (a chained file) plays
// its first: from the first page of the next recording on nothing is
// routed, and the splitter says so once as a warning of its input pin.
//
// Input samples go into libogg's sync state and back to the source at
// once, so the source can always deliver its next block. When a consumer
// runs out of free samples the splitter stops at that page and goes on
// when that consumer gives a sample back or more input arrives; at the end
// of input it ends its output pins only once everything complete has been
// handed on. Graph thread only.
class OggSplitterInputPin : public Pin {
public:
    OggSplitterInputPin(OggSplitter* splitter);
    ~OggSplitterInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    bool acceptConnection(Pin* source) override;
    void onProcess() override;
    void onEndOfData() override;

    // Pages what is framed so far; ends the outputs once the input has
    // ended and nothing complete is left.
    void pump();
    // Prints the blocking line once per stall: a consumer that frees one
    // sample at a time would otherwise get it for every packet.
    void reportBlocking();

    const std::map<uint32_t, OggSplitterOutputPin*>& streamPins() const { return streamPins_; }

private:
    OggSplitterOutputPin* announce(ogg_page* page);
    // A beginning-of-stream page that starts a further recording: one of a
    // stream that is there already, or after every stream has ended.
    bool startsNextLink(const ogg_page* page) const;
    // Pages in every page that waits for a successor; false when a
    // consumer blocks (that pin is then `blocked_`).
    bool releaseHeldPages();
    void endOutputs();

    MediaType type_;
    OggSplitter* splitter_;
    ogg_sync_state syncState_;
    std::map<uint32_t, OggSplitterOutputPin*> streamPins_;
    OggSplitterOutputPin* blocked_ = nullptr;
    bool inputEnded_ = false;
    bool reported_ = false;
    // A further recording began: its pages and all after them are skipped.
    bool chained_ = false;
};

// Stream kinds whose consumers take a packet in several samples.
bool splitsPackets(const std::string& mediaType);

// Derives a stream identifier from the first bytes of a stream's first
// packet: letters in lower case, '-' and '_' kept, other bytes skipped, up
// to a zero byte, a space, or a control byte after the first letter
// ("OpusHead\x01..." gives "opushead").
std::string oggStreamIdentifier(const uint8_t* body, size_t size);

// "application/ogg" in, one "application/<identifier>" pin per logical
// stream out, announced before the stream's first packet passes it.
class OggSplitter : public FilterNode {
public:
    explicit OggSplitter(const std::string& name);

    OggSplitterInputPin* input() const { return input_; }

private:
    OggSplitterInputPin* input_;
};

} // namespace fg
