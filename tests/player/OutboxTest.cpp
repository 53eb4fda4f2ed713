// The outbox delivers a call's events once the call is done, in order,
// with a flat stack; what a receiver provokes queues behind.

#include "player/Outbox.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Outbox, DeliversOnceTheOutermostCallIsDoneAndWhatAReceiverProvokesComesAfter)
{
    QObject context;
    Outbox box(&context);
    std::vector<std::string> log;
    int depth = 0, deepest = 0;
    const auto event = [&](const std::string& name, std::function<void()> then = {}) {
        box.post([&, name, then] {
            deepest = std::max(deepest, ++depth);
            log.push_back(name);
            if (then) {
                // A receiver calling back into the player: a call of its own.
                Outbox::Scope inner(box);
                then();
            }
            --depth;
        });
    };
    {
        Outbox::Scope outer(box);
        {
            Outbox::Scope nested(box);
            event("a", [&] { event("c"); });
        }
        EXPECT_TRUE(log.empty()) << "delivered inside the call";
        event("b");
    }
    EXPECT_EQ(log, (std::vector<std::string> {"a", "b", "c"}));
    EXPECT_EQ(deepest, 1) << "a delivery ran inside another";
}

TEST(Outbox, AnEventPostedOutsideEveryCallComesFromTheEventLoop)
{
    QObject context;
    Outbox box(&context);
    int delivered = 0;
    box.post([&] { ++delivered; });
    EXPECT_EQ(delivered, 0);
    QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    EXPECT_EQ(delivered, 1);
    // A call in between takes it along; the loop then finds nothing.
    box.post([&] { ++delivered; });
    {
        Outbox::Scope call(box);
    }
    EXPECT_EQ(delivered, 2);
    QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    EXPECT_EQ(delivered, 2);
}

TEST(Outbox, AReceiverMayDeleteWhatOwnsTheOutbox)
{
    QObject context;
    auto box = std::make_unique<Outbox>(&context);
    int after = 0;
    box->post([&] { box.reset(); });
    box->post([&] { ++after; });
    QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(after, 0) << "delivered on from a deleted outbox";
}

} // namespace
