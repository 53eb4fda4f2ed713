/*
 * Checks the host name matching of the TLS socket by itself, without a connection. Each row
 * becomes a freshly made self-signed certificate with the given common name and alternative names,
 * which is then matched against the host.
 */
#include "TestPki.h"
#include "reader/TlsSocket.h"

#include <gtest/gtest.h>

// Subject alternative names first; the common name only for a host name
// and only when the certificate names no DNS host; a wildcard covers one
// whole left-most label.
TEST(TlsSocketHostName, FollowsTheStandardRules)
{
    const TestPki& pki = TestPki::get();
    ASSERT_TRUE(pki.ok);
    struct Case {
        const char* cn;
        const char* san;
        const char* host;
        bool matches;
    };
    // An empty san leaves the extension out altogether, which is what lets the common name count.
    // Upper case and a trailing dot in the host make no difference, while an address matches only
    // an IP entry, never a DNS entry or the common name.
    const Case cases[] {
        {"localhost", "", "localhost", true},
        {"localhost", "", "LocalHost.", true},
        {"localhost", "DNS:other.example", "localhost", false},
        {"x", "DNS:other.example,DNS:Calls.Example.COM", "calls.example.com", true},
        {"x", "DNS:*.example.com", "calls.example.com", true},
        {"x", "DNS:*.example.com", "a.calls.example.com", false},
        {"x", "DNS:*.example.com", "example.com", false},
        {"x", "DNS:*.com", "example.com", false},
        {"x", "DNS:c*.example.com", "calls.example.com", false},
        {"x", "IP:127.0.0.1", "127.0.0.1", true},
        {"x", "IP:::1", "::1", true},
        {"x", "IP:127.0.0.1", "127.0.0.2", false},
        {"127.0.0.1", "", "127.0.0.1", false},
        {"x", "DNS:127.0.0.1", "127.0.0.1", false},
        {"x", "IP:127.0.0.1", "localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cn) + " / " + c.san + " / " + c.host);
        const QSslCertificate cert = pki.selfSignedFor(QString::fromLatin1(c.cn), QString::fromLatin1(c.san));
        // Stops here if openssl failed, since a null certificate could make the rows that expect
        // no match pass for the wrong reason.
        ASSERT_FALSE(cert.isNull());
        EXPECT_EQ(TlsSocket::matchesHostName(cert, QString::fromLatin1(c.host)), c.matches);
    }
}
