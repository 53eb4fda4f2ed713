#include "CallShape.h"

#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <QObject>

CallShape::CallShape(std::function<void()> measured)
    : m_measured(std::move(measured))
    , m_context(std::make_unique<QObject>())
{
}

CallShape::~CallShape()
{
    if (m_pass.joinable())
        m_pass.join();
    // What the pass posted dies with its context, unseen.
    m_context.reset();
}

void CallShape::follow(const std::shared_ptr<Recording>& recording)
{
    if (!recording || !recording->isComplete() || recording->legCount() == 0
        || recording == m_measuredRecording.lock() || recording == m_running)
        return;
    if (m_running) {
        m_waiting = recording;
        return;
    }
    start(recording);
}

std::shared_ptr<const CallMeasures> CallShape::measuresOf(const std::shared_ptr<Recording>& recording) const
{
    return recording && recording == m_measuredRecording.lock() ? m_measures : nullptr;
}

void CallShape::start(std::shared_ptr<Recording> recording)
{
    m_running = std::move(recording);
    // The pass reads the legs and a copy of the events: nothing of the
    // recording object itself.
    std::vector<std::shared_ptr<const PcmStore>> legs;
    for (int i = 0; i < m_running->legCount(); ++i)
        legs.push_back(m_running->leg(i));
    m_pass = std::thread([this, legs = std::move(legs), events = m_running->events()] {
        auto found = std::make_shared<const CallMeasures>(measureCall(legs, events));
        QMetaObject::invokeMethod(
            m_context.get(), [this, found] { finish(found); }, Qt::QueuedConnection);
    });
}

void CallShape::finish(std::shared_ptr<const CallMeasures> found)
{
    // The pass has posted this as its last act.
    m_pass.join();
    m_measuredRecording = m_running;
    m_running.reset();
    m_measures = std::move(found);
    // A pass waited for comes first: the one just ended may no longer be
    // the current call's.
    if (const std::shared_ptr<Recording> next = m_waiting.lock()) {
        m_waiting.reset();
        start(next);
    }
    m_measured();
}
