#include "ItemRanges.h"

#include "reader/FileRangeSource.h"
#include "reader/HttpRangeSource.h"

ItemRanges::~ItemRanges()
{
    // The seeker reads through the source: it goes first.
    m_seeker.reset();
    m_source.reset();
}

void ItemRanges::openFile(const QString& path)
{
    auto source = std::make_unique<FileRangeSource>(path);
    // The download says why a file cannot be read.
    if (!source->isOpen())
        return;
    open(std::move(source));
}

void ItemRanges::openHttp(const QString& url, const ResourceVersion& version)
{
    if (!version.acceptsRanges || version.size <= 0)
        return;
    auto source = std::make_unique<HttpRangeSource>(QUrl(url));
    source->setKnownVersion(version);
    open(std::move(source));
}

void ItemRanges::open(std::unique_ptr<RangeSource> source)
{
    if (m_seeker)
        return;
    m_source = std::move(source);
    m_seeker = std::make_unique<OggSeeker>(m_source.get());
    connect(m_seeker.get(), &OggSeeker::lengthFound, this, [this](double seconds) {
        if (!(seconds > 0))
            return;
        m_length = seconds;
        if (lengthFound)
            lengthFound(seconds);
    });
    // A probe that fails leaves the length to the decoding, as without ranges.
    m_seeker->probe();
    if (opened)
        opened();
}

qint64 ItemRanges::size() const
{
    return m_source ? m_source->size() : -1;
}
