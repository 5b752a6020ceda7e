#include "FaultInjection.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

struct State {
    FaultKind kind = FaultKind::Write;
    std::int64_t target = 0;    // 0: disarmed
    std::int64_t seen = 0;
    bool sticky = false;
    bool fired = false;
};

State g_state;
// SQLite is called from several threads at once (File Open's workers): the
// count is kept under a lock.
std::mutex g_stateLock;
sqlite3_vfs* g_base = nullptr;
sqlite3_mem_methods g_baseMemory;

// Each arming of thread allocations starts a generation; a thread belongs to
// the generation in force at its first allocation.
std::atomic<unsigned> g_generation{0};
std::atomic<bool> g_threadAllocationsArmed{false};

// Counts one operation of `kind`; true when it is to fail.
bool ShouldFail(FaultKind kind)
{
    const std::lock_guard<std::mutex> lock(g_stateLock);
    if (g_state.target == 0 || g_state.kind != kind)
        return false;
    ++g_state.seen;
    if (g_state.seen == g_state.target || (g_state.sticky && g_state.seen > g_state.target)) {
        g_state.fired = true;
        return true;
    }
    return false;
}

// A file of the shim: the real file follows the shim's header.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

int ShimClose(sqlite3_file* f)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods ? file->real()->pMethods->xClose(file->real()) : SQLITE_OK;
}
int ShimRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xRead(file->real(), buffer, amount, offset);
}
int ShimWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (ShouldFail(FaultKind::Write))
        return SQLITE_IOERR_WRITE;
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xWrite(file->real(), buffer, amount, offset);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (ShouldFail(FaultKind::Truncate))
        return SQLITE_IOERR_TRUNCATE;
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xTruncate(file->real(), size);
}
int ShimSync(sqlite3_file* f, int flags)
{
    if (ShouldFail(FaultKind::Sync))
        return SQLITE_IOERR_FSYNC;
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xSync(file->real(), flags);
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xFileSize(file->real(), size);
}
int ShimLock(sqlite3_file* f, int lock)
{
    if (ShouldFail(FaultKind::Lock))
        return SQLITE_IOERR_LOCK;
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xLock(file->real(), lock);
}
int ShimUnlock(sqlite3_file* f, int lock)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xUnlock(file->real(), lock);
}
int ShimCheckReservedLock(sqlite3_file* f, int* out)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xCheckReservedLock(file->real(), out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xFileControl(file->real(), op, arg);
}
int ShimSectorSize(sqlite3_file* f)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xSectorSize(file->real());
}
int ShimDeviceCharacteristics(sqlite3_file* f)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xDeviceCharacteristics(file->real());
}

int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xShmMap(file->real(), region, size, extend, out);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xShmLock(file->real(), offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* f)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    file->real()->pMethods->xShmBarrier(file->real());
}
int ShimShmUnmap(sqlite3_file* f, int deleteFlag)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    return file->real()->pMethods->xShmUnmap(file->real(), deleteFlag);
}

// Shared memory is passed through so that files in write-ahead-log mode
// open as usual; memory mapping is left out, so every write goes through
// the shim.
const sqlite3_io_methods kShimMethods = {
    2, ShimClose, ShimRead, ShimWrite, ShimTruncate, ShimSync, ShimFileSize, ShimLock, ShimUnlock,
    ShimCheckReservedLock, ShimFileControl, ShimSectorSize, ShimDeviceCharacteristics,
    ShimShmMap, ShimShmLock, ShimShmBarrier, ShimShmUnmap, nullptr, nullptr,
};

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    ShimFile* file = reinterpret_cast<ShimFile*>(f);
    std::memset(file->real(), 0, static_cast<size_t>(g_base->szOsFile));
    const int rc = g_base->xOpen(g_base, name, file->real(), flags, outFlags);
    file->base.pMethods = file->real()->pMethods ? &kShimMethods : nullptr;
    return rc;
}
int ShimDelete(sqlite3_vfs*, const char* name, int syncDir) { return g_base->xDelete(g_base, name, syncDir); }
int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_base->xAccess(g_base, name, flags, out); }
int ShimFullPathname(sqlite3_vfs*, const char* name, int size, char* out) { return g_base->xFullPathname(g_base, name, size, out); }
void* ShimDlOpen(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void ShimDlError(sqlite3_vfs*, int size, char* out) { g_base->xDlError(g_base, size, out); }
void (*ShimDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_base->xDlSym(g_base, handle, symbol); }
void ShimDlClose(sqlite3_vfs*, void* handle) { g_base->xDlClose(g_base, handle); }
int ShimRandomness(sqlite3_vfs*, int size, char* out) { return g_base->xRandomness(g_base, size, out); }
int ShimSleep(sqlite3_vfs*, int microseconds) { return g_base->xSleep(g_base, microseconds); }
int ShimCurrentTime(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int ShimGetLastError(sqlite3_vfs*, int size, char* out) { return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0; }

sqlite3_vfs g_shim;

// Whether this allocation of the program's own is to fail: only those of
// threads started since thread allocations were armed count.
[[maybe_unused]] bool ShouldFailThreadAllocation()
{
    // Before any early return, so that every thread learns its generation
    // at its very first allocation.
    thread_local const unsigned generation = g_generation.load();
    return g_threadAllocationsArmed.load(std::memory_order_relaxed) && generation == g_generation.load()
        && ShouldFail(FaultKind::ThreadAllocation);
}

void* CountingMalloc(int size)
{
    return ShouldFail(FaultKind::Allocation) ? nullptr : g_baseMemory.xMalloc(size);
}
void* CountingRealloc(void* old, int size)
{
    return ShouldFail(FaultKind::Allocation) ? nullptr : g_baseMemory.xRealloc(old, size);
}

} // namespace

void FaultInjection::Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_baseMemory);
        sqlite3_mem_methods counting = g_baseMemory;
        counting.xMalloc = CountingMalloc;
        counting.xRealloc = CountingRealloc;
        sqlite3_config(SQLITE_CONFIG_MALLOC, &counting);
        sqlite3_initialize();

        g_base = sqlite3_vfs_find(nullptr);
        g_shim = sqlite3_vfs{};
        g_shim.iVersion = 1;
        g_shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_base->szOsFile;
        g_shim.mxPathname = g_base->mxPathname;
        g_shim.zName = "fault-shim";
        g_shim.xOpen = ShimOpen;
        g_shim.xDelete = ShimDelete;
        g_shim.xAccess = ShimAccess;
        g_shim.xFullPathname = ShimFullPathname;
        g_shim.xDlOpen = ShimDlOpen;
        g_shim.xDlError = ShimDlError;
        g_shim.xDlSym = ShimDlSym;
        g_shim.xDlClose = ShimDlClose;
        g_shim.xRandomness = ShimRandomness;
        g_shim.xSleep = ShimSleep;
        g_shim.xCurrentTime = ShimCurrentTime;
        g_shim.xGetLastError = ShimGetLastError;
        sqlite3_vfs_register(&g_shim, 1);
    });
}

void FaultInjection::Arm(FaultKind kind, std::int64_t n, bool sticky)
{
    const std::lock_guard<std::mutex> lock(g_stateLock);
    g_state = State{};
    g_state.kind = kind;
    g_state.target = n;
    g_state.sticky = sticky;
    if (kind == FaultKind::ThreadAllocation && n != 0) {
        ++g_generation;
        g_threadAllocationsArmed = true;
    }
}

void FaultInjection::Disarm()
{
    const std::lock_guard<std::mutex> lock(g_stateLock);
    g_state = State{};
    g_threadAllocationsArmed = false;
}

// The program's allocations, which fail as armed. Not under ThreadSanitizer:
// there every allocation Qt's uninstrumented libraries make would pass
// through these, and their races would be reported as this file's instead
// of being left to the suppressions for those libraries. The sweep of
// thread allocations then meets no fault there, as the other builds run it.
#ifndef __SANITIZE_THREAD__
void* operator new(std::size_t size)
{
    if (ShouldFailThreadAllocation())
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The forms that answer null instead of throwing, so that what they give
// is freed as the forms above are.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#endif

std::int64_t FaultInjection::Seen()
{
    const std::lock_guard<std::mutex> lock(g_stateLock);
    return g_state.seen;
}

bool FaultInjection::Fired()
{
    const std::lock_guard<std::mutex> lock(g_stateLock);
    return g_state.fired;
}
