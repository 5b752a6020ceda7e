#include "DescriptionLocks.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

using FcntlCall = int (*)(int, int, ...);
using CloseCall = int (*)(int);

// SQLite's own calls, which the store's call in their place.
FcntlCall g_systemFcntl = nullptr;
CloseCall g_systemClose = nullptr;

struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
    size_t operator()(const FileKey& key) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(key.inode) * 31 + static_cast<unsigned long long>(key.device));
    }
};

// The description that holds a file's locks, and how many of SQLite's
// descriptors of the file have locked through it.
struct LockDescription {
    int fd = -1;
    int users = 0;
};

// What the store keeps of the descriptions. Never destroyed: a connection
// may still close while the program ends.
struct Descriptions {
    std::mutex mutex;
    std::unordered_map<FileKey, LockDescription, FileKeyHash> byFile;  // under mutex
    std::unordered_map<int, FileKey> users;                            // SQLite's descriptors by file, under mutex
};

Descriptions& Held()
{
    static Descriptions* const held = new Descriptions;
    return *held;
}

// Forgets `fd` as a user of its file's description; the description when
// it has no user left, to be closed, else -1.
int ForgetUser(Descriptions& held, int fd)
{
    const auto user = held.users.find(fd);
    if (user == held.users.end())
        return -1;
    const auto description = held.byFile.find(user->second);
    held.users.erase(user);
    if (description == held.byFile.end() || --description->second.users > 0)
        return -1;
    const int unused = description->second.fd;
    held.byFile.erase(description);
    return unused;
}

// The description that holds the locks of the file `fd` (one of SQLite's
// descriptors) is open on; -1 when none can be had (no /proc), and SQLite's
// descriptor then locks as it would have.
int DescriptionFor(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return -1;
    const FileKey key{info.st_dev, info.st_ino};
    int unused = -1;
    int description = -1;
    {
        Descriptions& held = Held();
        const std::lock_guard<std::mutex> guard(held.mutex);
        auto user = held.users.find(fd);
        // A number SQLite closed behind the store's back and opened again
        // for another file counts as a new user.
        if (user != held.users.end() && !(user->second == key)) {
            unused = ForgetUser(held, fd);
            user = held.users.end();
        }
        LockDescription& file = held.byFile[key];
        if (file.fd < 0) {
            // The file's own inode, whatever its name is now; for writing
            // where the process may write it, so that it takes write locks.
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            file.fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
            if (file.fd < 0)
                file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        }
        if (file.fd < 0) {
            held.byFile.erase(key);
        } else {
            if (user == held.users.end()) {
                held.users.emplace(fd, key);
                ++file.users;
            }
            description = file.fd;
        }
    }
    if (unused >= 0)
        g_systemClose(unused);
    return description;
}

// SQLite's fcntl: a lock request or a question about locks goes to the
// file's description, as the same request for an open file description;
// every other call as it was.
int DescriptionFcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    if (command != F_SETLK && command != F_SETLKW && command != F_GETLK) {
        // SQLite's other calls take an int, or nothing, which reads as one.
        const int argument = va_arg(arguments, int);
        va_end(arguments);
        return g_systemFcntl(fd, command, argument);
    }
    auto* request = va_arg(arguments, struct flock*);
    va_end(arguments);
    const int description = DescriptionFor(fd);
    if (description < 0)
        return g_systemFcntl(fd, command, request);
    struct flock asked = *request;
    // An open file description's lock names no process.
    asked.l_pid = 0;
    const int own = command == F_SETLK ? F_OFD_SETLK : command == F_SETLKW ? F_OFD_SETLKW : F_OFD_GETLK;
    const int rc = g_systemFcntl(description, own, &asked);
    if (rc == 0 && command == F_GETLK)
        *request = asked;
    return rc;
}

// SQLite's close: the last of its descriptors of a file takes the file's
// description with it. SQLite closes none while it holds a lock on the
// file, so no lock goes with it.
int DescriptionClose(int fd)
{
    int unused;
    {
        Descriptions& held = Held();
        const std::lock_guard<std::mutex> guard(held.mutex);
        unused = ForgetUser(held, fd);
    }
    const int rc = g_systemClose(fd);
    const int error = errno;
    if (unused >= 0)
        g_systemClose(unused);
    errno = error;
    return rc;
}

// Installed as the program starts, before any thread or connection.
[[maybe_unused]] const bool g_installedAtStart = LockOnOwnDescriptions();

} // namespace

bool LockOnOwnDescriptions()
{
    static const bool installed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        if (vfs == nullptr || vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr || vfs->xSetSystemCall == nullptr)
            return false;
        g_systemFcntl = reinterpret_cast<FcntlCall>(vfs->xGetSystemCall(vfs, "fcntl"));
        g_systemClose = reinterpret_cast<CloseCall>(vfs->xGetSystemCall(vfs, "close"));
        if (g_systemFcntl == nullptr || g_systemClose == nullptr)
            return false;
        // The close first: alone it changes nothing.
        return vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&DescriptionClose)) == SQLITE_OK
            && vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&DescriptionFcntl)) == SQLITE_OK;
    }();
    return installed;
}
