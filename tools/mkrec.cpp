// mkrec: writes Ogg call recordings (voice legs, status events, call detail
// record) from WAV files or synthesized signals. See usage() for the command
// line.

#include "tools/ALawStreamEncoder.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/OpusStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"
#include "tools/WavReader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Printed as it stands for --help. The defaults quoted here repeat values set elsewhere, such as
// the seed in Settings and the amplitudes in SignalGenerator, so a change there has to be made
// here too.
const char* const kUsage = R"(Usage: mkrec -o FILE [OPTION]...

Writes an Ogg recording: one logical stream per --leg, an "x-zev-status"
stream when events are given and an "x-zev-cdr" stream when --cdr is given.
Streams appear in the order their first option appears on the command line.
Pages are interleaved in time as a live recorder writes them.

  -o, --output FILE      the recording to write
  --leg KIND:SOURCE      a voice leg; KIND is ulaw, alaw, speex, opus, flac or
                         flac-stereo
  --right SOURCE         right channel of the preceding flac-stereo leg; by
                         default a stereo WAV's right channel, for noise the
                         same noise with the next seed, else the left signal

Sources (8000 Hz, 16-bit; AMPLITUDE is the peak, 0..32767):
  wav:PATH                           a PCM WAV file, mono (stereo for flac-stereo)
  sine:FREQ:SECONDS[:AMPLITUDE]      default amplitude 16000
  sweep:FROM:TO:SECONDS[:AMPLITUDE]  linear sweep, default amplitude 16000
  noise:SECONDS[:AMPLITUDE[:SEED]]   white noise, default 32767 and --seed
  silence:SECONDS

Codec settings (for every leg of that kind):
  --ulaw-packet N          samples per mu-law and A-law packet (default 160,
                           20 ms)
  --speex-quality N        0..10 (default 8)
  --speex-fpp N            frames per packet, 1..10 (default 1)
  --speex-complexity N     encoder effort, 1..10 (default 3; 1 is fastest)
  --speex-extra-headers N  extra header packets, 0..16 (default 0)
  --opus-bitrate N         bits per second, 6000..510000 (default 16000)
  --opus-frame N           milliseconds per packet: 10, 20, 40, 60 (default 20)
  --flac-block N           block size, 16..65535 (default 4096)
  --flac-level N           compression level, 0..8 (default 5)
  --flac-bits N            bits per sample: 8, 16 or 24 (default 16)

Events:
  --event SECONDS=TEXT   a status event, TEXT in UTF-8 (repeatable)
  --events FILE          one SECONDS=TEXT per line; blank lines and lines
                         starting with # are skipped
  --status               write the status stream even without events
  --cdr TEXT             one call detail record packet (repeatable)

Container:
  --interval SECONDS     recording time between page flushes (default 1)
  --serial N             serial number of the first stream (default 99352577);
                         the others count up
  --seed N               default noise seed (default 1)
  -h, --help             show this help

Example:
  mkrec -o call.ogg --leg ulaw:sine:440:10 --leg ulaw:noise:10:8000 \
        --event 1.5=Ringing --event 3=Connected --cdr "caller=100"

Exit status: 0 when written, 1 on failure, 2 on a usage error.
)";

// Marks a mistake on the command line. The exit status does not depend on this type: main returns
// 2 for whatever parse() throws and 1 for whatever run() throws.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Accepts the text only if strtod consumes all of it, so "1.5x" fails. Empty text needs its own
// test because there the end pointer equals the start. The isfinite test refuses "inf" and "nan",
// which strtod would accept. errno is cleared first because strtod sets it on a range error but
// never resets it.
double number(const std::string& text, const std::string& what)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
        throw UsageError(what + " '" + text + "' is not a number");
    return v;
}

// Base 0 lets the prefix choose the base, so 0x10 is 16 and 010 is 8. A leading minus is refused
// because strtoul would wrap the value to a large positive one. Callers pass a max that fits the
// type they cast the result to.
unsigned long whole(const std::string& text, const std::string& what, unsigned long max)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || text[0] == '-' || end != text.c_str() + text.size() || errno == ERANGE || v > max)
        throw UsageError(what + " '" + text + "' is not a whole number up to " + std::to_string(max));
    return v;
}

// Keeps empty parts, so the result always has one part more than there are separators: "a::b"
// gives "a", "" and "b", and empty text gives one empty part. A stray colon in a source therefore
// reaches number() or whole() as an empty field and is refused there.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t next; (next = text.find(sep, at)) != std::string::npos; at = next + 1)
        parts.push_back(text.substr(at, next - at));
    parts.push_back(text.substr(at));
    return parts;
}

// A parsed SOURCE; WAV files are read only when the recording is built, so
// that a syntax error is reported before any file is touched.
struct Source {
    std::string type;
    std::string path;
    // The numeric fields in the order written. A noise seed is not among them, so an amplitude, if
    // given, is always last.
    std::vector<double> values;
    // Unset means that render() takes the --seed value, which may therefore come after the --leg
    // on the command line.
    std::optional<uint32_t> seed;
};

// Splits a SOURCE into its type and fields and checks what can be checked without opening a file.
// Later code indexes the values without further checks, so the field counts set here must stay in
// step with render().
Source parseSource(const std::string& spec)
{
    Source s;
    const size_t colon = spec.find(':');
    // Without a colon, find returns npos and substr yields the whole text as the type.
    s.type = spec.substr(0, colon);
    if (s.type == "wav") {
        if (colon == std::string::npos || colon + 1 == spec.size())
            throw UsageError("source '" + spec + "' lacks the WAV path");
        // Only the first colon separates, so the path itself may contain colons.
        s.path = spec.substr(colon + 1);
        return s;
    }
    std::vector<std::string> fields = colon == std::string::npos ? std::vector<std::string>{}
                                                                 : split(spec.substr(colon + 1), ':');
    // For a sine, 2 required and 1 optional field allow two or three fields; a bare "sine" has
    // none and fails the count below.
    size_t required = 0, optional = 0;
    if (s.type == "sine")
        required = 2, optional = 1;
    else if (s.type == "sweep")
        required = 3, optional = 1;
    else if (s.type == "noise")
        required = 1, optional = 2;
    else if (s.type == "silence")
        required = 1;
    else
        throw UsageError("unknown source '" + spec + "'");
    if (fields.size() < required || fields.size() > required + optional)
        throw UsageError("source '" + spec + "' has the wrong number of fields");
    for (size_t i = 0; i < fields.size(); ++i) {
        // The seed is read as a whole number so that the full 32-bit range is checked and
        // fractions are refused.
        if (s.type == "noise" && i == 2)
            s.seed = static_cast<uint32_t>(whole(fields[i], "seed", 0xFFFFFFFFul));
        else
            s.values.push_back(number(fields[i], "'" + spec + "' field"));
    }
    // Catch bad durations and amplitudes now, as usage errors.
    const double seconds = s.values[s.type == "sine" ? 1 : s.type == "sweep" ? 2 : 0];
    // The count is thrown away; the call serves only for its range check, whose exception is
    // turned into a usage error.
    try {
        rec::SignalGenerator::samplesFor(seconds);
    } catch (const std::invalid_argument& e) {
        throw UsageError("source '" + spec + "': " + e.what());
    }
    // More values than required means that the last one is an amplitude: noise:10:8000:5 holds 10
    // and 8000 here, with the seed kept apart.
    if (s.values.size() > required && s.values.back() < 0)
        throw UsageError("source '" + spec + "': amplitude must not be negative");
    return s;
}

// Returns one vector per channel: one for synthesized signals, one or two for a WAV file, which is
// opened only here. The size tests tell whether an amplitude was given; for sine and sweep,
// leaving it out lets SignalGenerator's default apply.
std::vector<std::vector<int16_t>> render(const Source& s, uint32_t defaultSeed)
{
    using rec::SignalGenerator;
    const auto& v = s.values;
    if (s.type == "wav")
        return rec::WavReader::read(s.path);
    if (s.type == "sine")
        return {v.size() > 2 ? SignalGenerator::sine(v[0], v[1], v[2]) : SignalGenerator::sine(v[0], v[1])};
    if (s.type == "sweep")
        return {v.size() > 3 ? SignalGenerator::sweep(v[0], v[1], v[2], v[3])
                             : SignalGenerator::sweep(v[0], v[1], v[2])};
    // The default amplitude is spelled out because the seed comes after it in the argument list.
    if (s.type == "noise")
        return {SignalGenerator::noise(v[0], v.size() > 1 ? v[1] : 32767, s.seed.value_or(defaultSeed))};
    return {SignalGenerator::silence(v[0])};
}

struct Leg {
    std::string kind;
    Source left;
    // Only ever set for flac-stereo. When it is empty, buildLeg() decides where the right channel
    // comes from.
    std::optional<Source> right;
};

struct Settings {
    std::string output;
    // Streams in command-line order: index into legs, or -1 status, -2 cdr.
    std::vector<int> order;
    std::vector<Leg> legs;
    std::vector<rec::StatusEvent> events;
    // Only the names are kept while parsing; run() opens the files.
    std::vector<std::string> eventFiles;
    bool status = false;
    std::vector<std::string> cdr;
    // Its packet size is used for A-law legs as well.
    rec::ULawStreamEncoder::Options ulaw;
    rec::SpeexStreamEncoder::Options speex;
    rec::OpusStreamEncoder::Options opus;
    rec::FlacStreamEncoder::Options flac;
    rec::RecordingWriter::Options container;
    uint32_t seed = 1;
    bool help = false;
};

// Adds a stream the first time one of its options appears, so repeated events share a stream that
// keeps its first position. Legs bypass this function because each has an index of its own.
void addSlot(Settings& s, int slot)
{
    for (int o : s.order)
        if (o == slot)
            return;
    s.order.push_back(slot);
}

// Collects all options in one pass and builds nothing yet, so a codec setting applies to every leg
// of its kind wherever it stands. When a single-valued option is repeated, the last one wins. Any
// error is thrown before an input is read or the output is written.
Settings parse(int argc, char** argv)
{
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        std::optional<std::string> inlineValue;
        // Only long options take the --name=value form. The split is at the first equals sign, so
        // --event=1.5=Ringing leaves "1.5=Ringing" as the value.
        if (opt.rfind("--", 0) == 0) {
            const size_t eq = opt.find('=');
            if (eq != std::string::npos) {
                inlineValue = opt.substr(eq + 1);
                opt.resize(eq);
            }
        }
        // Without an inline value this moves i on to the next argument, so each option must call
        // it only once. The next argument is taken even if it looks like an option.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw UsageError("option " + opt + " needs a value");
            return argv[++i];
        };
        // Checks the upper limit only, which also keeps the cast to int in range. Lower limits are
        // left to later checks.
        auto small = [&](unsigned long max) { return static_cast<int>(whole(value(), opt, max)); };

        if (opt == "-h" || opt == "--help") {
            s.help = true;
        } else if (opt == "-o" || opt == "--output") {
            s.output = value();
        } else if (opt == "--leg") {
            const std::string spec = value();
            const size_t colon = spec.find(':');
            Leg leg;
            leg.kind = spec.substr(0, colon);
            // The kind is checked before the missing colon, so a misspelled kind is reported as
            // such. buildLeg() treats any kind it does not test for as flac-stereo, so a new kind
            // must be added there too.
            if (leg.kind != "ulaw" && leg.kind != "alaw" && leg.kind != "speex" && leg.kind != "opus"
                && leg.kind != "flac" && leg.kind != "flac-stereo")
                throw UsageError("unknown leg kind '" + leg.kind + "' (ulaw, alaw, speex, opus, flac, flac-stereo)");
            if (colon == std::string::npos)
                throw UsageError("leg '" + spec + "' lacks its SOURCE");
            leg.left = parseSource(spec.substr(colon + 1));
            s.legs.push_back(std::move(leg));
            // Taken after the push, so that this is the index of the leg just added.
            s.order.push_back(static_cast<int>(s.legs.size()) - 1);
        } else if (opt == "--right") {
            const std::string spec = value();
            // Applies to the latest leg only, and a second --right for the same leg is refused
            // rather than replacing the first.
            if (s.legs.empty() || s.legs.back().kind != "flac-stereo" || s.legs.back().right)
                throw UsageError("--right must follow a flac-stereo leg");
            s.legs.back().right = parseSource(spec);
        } else if (opt == "--ulaw-packet") {
            s.ulaw.packetSamples = static_cast<size_t>(whole(value(), opt, 65536));
            if (s.ulaw.packetSamples == 0)
                throw UsageError("--ulaw-packet must be at least 1");
        } else if (opt == "--opus-bitrate") {
            s.opus.bitrate = static_cast<int>(whole(value(), opt, 510000));
        } else if (opt == "--opus-frame") {
            s.opus.frameMs = small(60);
        } else if (opt == "--speex-quality") {
            s.speex.quality = small(10);
        } else if (opt == "--speex-complexity") {
            s.speex.complexity = small(10);
        } else if (opt == "--speex-fpp") {
            s.speex.framesPerPacket = small(10);
        } else if (opt == "--speex-extra-headers") {
            s.speex.extraHeaders = small(16);
        } else if (opt == "--flac-block") {
            s.flac.blockSize = static_cast<unsigned>(small(65535));
        } else if (opt == "--flac-level") {
            s.flac.compressionLevel = static_cast<unsigned>(small(8));
        } else if (opt == "--flac-bits") {
            s.flac.bitsPerSample = static_cast<unsigned>(small(24));
        } else if (opt == "--event") {
            // Only invalid_argument is converted. The UsageError that value() throws for a missing
            // value is a runtime_error and passes through unchanged.
            try {
                s.events.push_back(rec::EventStreamEncoder::parseEvent(value()));
            } catch (const std::invalid_argument& e) {
                throw UsageError(e.what());
            }
            addSlot(s, -1);
        } else if (opt == "--events") {
            s.eventFiles.push_back(value());
            addSlot(s, -1);
        } else if (opt == "--status") {
            s.status = true;
            addSlot(s, -1);
        } else if (opt == "--cdr") {
            s.cdr.push_back(value());
            addSlot(s, -2);
        } else if (opt == "--interval") {
            s.container.pageInterval = number(value(), opt);
            // The lower test is written so that zero fails as well as negative values.
            if (!(s.container.pageInterval > 0) || s.container.pageInterval > 3600)
                throw UsageError("--interval must be above 0 and at most 3600 seconds");
        } else if (opt == "--serial") {
            s.container.firstSerial = static_cast<uint32_t>(whole(value(), opt, 0xFFFFFFFFul));
        } else if (opt == "--seed") {
            s.seed = static_cast<uint32_t>(whole(value(), opt, 0xFFFFFFFFul));
        } else {
            // Reports the argument as typed, because opt may have lost its "=value" part. No value
            // was fetched on this path, so i still points at it.
            throw UsageError("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    // Help needs no output file or stream, so it skips the checks below. An invalid option
    // elsewhere on the line still throws before this point.
    if (s.help)
        return s;
    if (s.output.empty())
        throw UsageError("no output file given (-o FILE)");
    // Codec and container settings add nothing to the order, so they do not count as something to
    // record.
    if (s.order.empty())
        throw UsageError("nothing to record: give a --leg, --event, --events, --status or --cdr");
    // Checked here so that they are usage errors, not failures.
    try {
        // These objects are discarded at once; only their constructors' checks matter. For
        // example, --speex-complexity 0 passes the upper limit above and is refused here. The
        // mu-law packet size was already checked where it was read.
        rec::SpeexStreamEncoder{s.speex};
        rec::OpusStreamEncoder{s.opus};
        rec::FlacStreamEncoder{s.flac};
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
    return s;
}

// Unwraps the single channel for encoders that take one. Only a WAV source can bring two channels,
// so the path in the message is always filled in.
std::vector<int16_t> mono(std::vector<std::vector<int16_t>> pcm, const Leg& leg, const Source& src)
{
    if (pcm.size() != 1)
        throw std::runtime_error(src.path + ": " + leg.kind + " legs take a mono WAV file");
    return std::move(pcm[0]);
}

// Renders the sources of one leg and passes them to the encoder for its kind. The mono kinds
// return early; what follows them settles the right channel of a flac-stereo leg.
rec::EncodedStream buildLeg(const Leg& leg, const Settings& s)
{
    std::vector<std::vector<int16_t>> left = render(leg.left, s.seed);
    if (leg.kind == "ulaw")
        return rec::ULawStreamEncoder(s.ulaw).encode(mono(std::move(left), leg, leg.left));
    if (leg.kind == "alaw")
        return rec::ALawStreamEncoder({s.ulaw.packetSamples}).encode(mono(std::move(left), leg, leg.left));
    if (leg.kind == "opus")
        return rec::OpusStreamEncoder(s.opus).encode(mono(std::move(left), leg, leg.left));
    if (leg.kind == "speex")
        return rec::SpeexStreamEncoder(s.speex).encode(mono(std::move(left), leg, leg.left));
    // The inner braces wrap the one channel in a vector, as the FLAC encoder takes a list of
    // channels.
    if (leg.kind == "flac")
        return rec::FlacStreamEncoder(s.flac).encode({mono(std::move(left), leg, leg.left)});

    std::vector<std::vector<int16_t>> channels;
    // An explicit --right comes first. If the left source is a stereo WAV, only its first channel
    // is then used, and the right source itself must be mono.
    if (leg.right) {
        channels.push_back(std::move(left[0]));
        channels.push_back(mono(render(*leg.right, s.seed), leg, *leg.right));
    } else if (left.size() == 2) {
        channels = std::move(left);
    } else if (leg.left.type == "wav") {
        throw std::runtime_error(leg.left.path + ": mono WAV for a flac-stereo leg; give --right");
    } else {
        // The right side repeats the left source. Noise gets the next seed so that the channels
        // differ: with the default seed 1, left uses 1 and right uses 2. The largest seed wraps
        // round to 0.
        Source right = leg.left;
        if (right.type == "noise")
            right.seed = right.seed.value_or(s.seed) + 1;
        channels.push_back(std::move(left[0]));
        channels.push_back(render(right, s.seed)[0]);
    }
    // Lengths can differ when --right names a source of another duration.
    if (channels[0].size() != channels[1].size())
        throw std::runtime_error("the two channels of a flac-stereo leg differ in length");
    return rec::FlacStreamEncoder(s.flac).encode(std::move(channels));
}

// Does the actual work: gathers the events, builds each stream in command-line order and writes
// the file last, so a source that cannot be read stops the run before writeFile is called.
void run(const Settings& s)
{
    // Events from --event come first and those from files follow in option order, however the two
    // were mixed on the command line. They are not sorted here.
    std::vector<rec::StatusEvent> events = s.events;
    for (const std::string& path : s.eventFiles) {
        std::ifstream in(path);
        if (!in)
            throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
        // A malformed line is reported with its file's name and as a failure, not a usage error,
        // since the command line itself was valid.
        try {
            std::vector<rec::StatusEvent> more = rec::EventStreamEncoder::readEvents(in);
            events.insert(events.end(), more.begin(), more.end());
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(path + ": " + e.what());
        }
    }

    rec::RecordingWriter writer(s.container);
    // Values from 0 up index the legs, -1 is the status stream and -2 the call detail records. The
    // status stream is added even when there are no events, which is how --status alone works.
    for (int slot : s.order) {
        if (slot >= 0)
            writer.add(buildLeg(s.legs[static_cast<size_t>(slot)], s));
        else if (slot == -1)
            writer.add(rec::EventStreamEncoder::status(events));
        else
            writer.add(rec::EventStreamEncoder::cdr(s.cdr));
    }
    writer.writeFile(s.output);
}

} // namespace

// Parsing and running have separate try blocks because the phase that fails decides the exit
// status: 2 with a pointer to the help, or 1 with the message alone.
int main(int argc, char** argv)
{
    Settings settings;
    try {
        settings = parse(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "mkrec: " << e.what() << " (see mkrec --help)\n";
        return 2;
    }
    // Requested help is normal output, so it goes to stdout with status 0, while errors go to
    // stderr.
    if (settings.help) {
        std::cout << kUsage;
        return 0;
    }
    try {
        run(settings);
    } catch (const std::exception& e) {
        std::cerr << "mkrec: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
