#pragma once
// Faults injected into SQLite for tests: a file-system shim over the default
// VFS that fails the Nth write, sync, truncate or lock, and an allocator that
// fails the Nth allocation. Both count from when they are armed. Besides,
// the program's own allocations (operator new) on threads started since the
// arming, which throw std::bad_alloc at the Nth: the reading and copying
// threads a command starts.

#include <cstdint>

enum class FaultKind { Write, Sync, Truncate, Lock, Allocation, ThreadAllocation };

class FaultInjection {
public:
    // Installs the shim as the default VFS and the counting allocator
    // (SQLite is shut down and started again for that). Once per process.
    static void Install();

    // Fails the `n`th operation of `kind` from now on (1 is the next one),
    // and every later one of that kind while `sticky`; 0 disarms.
    static void Arm(FaultKind kind, std::int64_t n, bool sticky = false);
    static void Disarm();
    // Operations of the armed kind seen since arming.
    static std::int64_t Seen();
    // Whether the armed fault has happened.
    static bool Fired();
};
