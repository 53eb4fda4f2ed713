#pragma once

namespace fg {

enum class PinDirection : int {
    Input = 1,
    Output = 2,
};

enum class PinState : int {
    None = 0,          // not a state
    Processing = 1,    // more to do; also marked ready
    WaitSampleIn = 2,  // input found its filled list empty
    WaitSampleOut = 3, // output found its free list empty
    WaitTimer = 4,     // waits for the graph clock
    WaitIO = 5,        // waits for outside input
    EndOfData = 6,     // terminal
    LogicError = 7,    // dispatched a state its class does not handle
    Failed = 8,        // gave up; reported by the scheduler
};

const char* pinStateName(PinState state);
const char* pinDirectionName(PinDirection direction);

} // namespace fg
