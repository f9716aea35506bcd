#pragma once
// How long a test waits for something that must happen. A wait ends on its event, never on this limit,
// which only ends a test that hangs: it is far beyond what a busy machine makes anything take.

namespace norvak::testing {

constexpr int kEventWaitMs = 60000;

}  // namespace norvak::testing
