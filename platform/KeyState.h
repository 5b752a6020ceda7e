#pragma once
// Whether a lock key is toggled on, as the status bar's indicators show it.

#include <functional>

enum class LockKey { Caps, Num, Scroll };

bool IsLockKeyOn(LockKey key);

// Tests set the lock keys' state; nullptr gives back the real keyboard's.
void SetLockKeyProvider(std::function<bool(LockKey)> provider);
