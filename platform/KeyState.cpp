/*
 * Answers whether a lock key is on. A test provider answers when one is set; otherwise the answer
 * comes from the X keyboard extension's named indicators, read through libX11 loaded at run time.
 * Outside X11, or without the library or its two functions, every key reads as off.
 */
#include "KeyState.h"

#include <QGuiApplication>
#include <dlfcn.h>

namespace {

std::function<bool(LockKey)> g_provider;

// The X keyboard extension, reached at run time so that the program needs
// no X development files and runs on any platform plug-in.
struct X11Indicators {
    using InternAtomFn = unsigned long (*)(void*, const char*, int);
    using GetNamedIndicatorFn = int (*)(void*, unsigned long, int*, int*, void*, int*);

    void* library = nullptr;
    InternAtomFn internAtom = nullptr;
    GetNamedIndicatorFn getNamedIndicator = nullptr;
    void* display = nullptr;

    X11Indicators()
    {
        // nativeInterface gives null when the application is not running on the X11 platform
        // plug-in.
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11)
            return;
        display = x11->display();
        // RTLD_LOCAL keeps libX11's symbols from resolving other libraries' references.
        library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return;
        internAtom = reinterpret_cast<InternAtomFn>(dlsym(library, "XInternAtom"));
        getNamedIndicator = reinterpret_cast<GetNamedIndicatorFn>(dlsym(library, "XkbGetNamedIndicator"));
    }

    bool IsOn(LockKey key) const
    {
        if (!display || !internAtom || !getNamedIndicator)
            return false;
        // Any key that is not Caps or Num is treated as Scroll Lock.
        const char* name = key == LockKey::Caps ? "Caps Lock" : key == LockKey::Num ? "Num Lock" : "Scroll Lock";
        int state = 0;
        // With only_if_exists 0, the atom is created if the server does not have it yet.
        const unsigned long atom = internAtom(display, name, 0);
        // Off both when the indicator is not found and when it is found but off.
        return getNamedIndicator(display, atom, nullptr, &state, nullptr, nullptr) && state;
    }
};

} // namespace

bool IsLockKeyOn(LockKey key)
{
    if (g_provider)
        return g_provider(key);
    // Built once, on the first call without a provider. A first call made before the application
    // exists leaves every key reading off from then on.
    static const X11Indicators indicators;
    return indicators.IsOn(key);
}

void SetLockKeyProvider(std::function<bool(LockKey)> provider) { g_provider = std::move(provider); }
