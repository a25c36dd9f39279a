// When a machine of the worker next needs a step: now (it is in the middle
// of a sequence a request started, or a sample is due), soon (it follows the
// instrument coming or going, or the end of a download: one former cycle,
// 10 ms, after the last cycle, as it always did), at a deadline (the next
// sample of a run, a retry, the end of a shown result), or never until
// something happens (a request flag set, which wakes the worker, or another
// machine's change in the same cycle).  The worker waits until the earliest
// of them.
#pragma once

#include "app/link/link_clock.h"

// The worker's former fixed cycle: the unit of the clock result's countdown
// and the step of the tests' manual clock.
inline constexpr int kCycleMs = 10;

class NextStep {
public:
    static NextStep Now() { return NextStep(Kind::Now, {}); }
    static NextStep At(const LinkTime& t) { return NextStep(Kind::At, t); }
    // One former cycle after the cycle that began at cycle.
    static NextStep Soon(const LinkTime& cycle) { return At(AddMillis(cycle, kCycleMs)); }
    static NextStep Never() { return NextStep(Kind::Never, {}); }
    // Now if the condition holds, else Never.
    static NextStep NowIf(bool condition) { return condition ? Now() : Never(); }

    bool IsNow() const { return kind_ == Kind::Now; }
    bool IsNever() const { return kind_ == Kind::Never; }
    // The deadline of an At step.
    const LinkTime& When() const { return at_; }

    // The earlier of the two.
    NextStep Earliest(const NextStep& other) const {
        if (kind_ != other.kind_) return kind_ < other.kind_ ? *this : other;
        if (kind_ != Kind::At) return *this;
        return MillisBetween(at_, other.at_) < 0 ? other : *this;
    }

private:
    enum class Kind { Now = 0, At = 1, Never = 2 };
    NextStep(Kind kind, const LinkTime& at) : kind_(kind), at_(at) {}
    Kind kind_;
    LinkTime at_;
};
