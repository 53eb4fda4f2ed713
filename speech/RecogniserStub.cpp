// The recogniser of a build without libpocketsphinx: never available.
#include "Recogniser.h"

namespace {

// Both isAvailable() and open() give this text, so a caller reads the same reason from either.
QString notBuilt()
{
    return QStringLiteral("speech recognition is not available: this build has no pocketsphinx "
                          "(install Debian's libpocketsphinx-dev and pocketsphinx-en-us, and build again)");
}

} // namespace

// The unique_ptr member needs a complete Decoder to destroy it, so this empty one must stand
// before the constructor and destructor below.
struct Recogniser::Decoder {};

Recogniser::Recogniser() = default;
Recogniser::~Recogniser() = default;

QString Recogniser::defaultModelDirectory()
{
    return QString();
}

bool Recogniser::isAvailable(const QString&, QString* why)
{
    *why = notBuilt();
    return false;
}

bool Recogniser::open(const QString&)
{
    // Kept for errorString(), the only way open() tells its reason.
    m_error = notBuilt();
    return false;
}

bool Recogniser::isOpen() const
{
    return false;
}

void Recogniser::begin() {}

bool Recogniser::feed(const short*, size_t)
{
    return false;
}

bool Recogniser::finish()
{
    return false;
}

std::vector<Transcript::Word> Recogniser::takeWords()
{
    return {};
}

std::vector<Transcript::Word> Recogniser::takeAlternatives()
{
    return {};
}
