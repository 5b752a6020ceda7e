#include "ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A nice value against the window's 0: the window's thread gets about nine
// tenths of a processor it shares with one such thread.
constexpr int kBackgroundNice = 10;

} // namespace

void LowerThreadPriority()
{
    // On Linux the nice value is the thread's own.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
}
