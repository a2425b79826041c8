#pragma once

namespace prylpresence {

// A monotonic time in seconds; only differences of its readings mean anything.
class PresenceClock {
public:
    virtual ~PresenceClock() = default;
    virtual double now() const = 0;
};

// The process's uptime clock, unaffected by changes of the wall clock.
class SystemPresenceClock final : public PresenceClock {
public:
    double now() const override;
};

} // namespace prylpresence
