#pragma once
// What a test sees of a record file from outside the store: the locks the
// system lists on its files, and every open of them by any code.

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The locks the system lists on the files at `paths` (those that exist), each
// as its kind, type, range and file, without the list's own numbering.
inline std::multiset<std::string> LocksOn(const std::vector<std::string>& paths)
{
    std::set<std::string> inodes;
    for (const std::string& path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) == 0)
            inodes.insert(':' + std::to_string(info.st_ino));
    }
    std::multiset<std::string> locks;
    std::ifstream list("/proc/locks");
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, type, pid, file, start, end;
        fields >> number;
        // A lock another waits for is listed after "->".
        if (number == "->")
            fields >> number;
        fields >> kind >> advisory >> type >> pid >> file >> start >> end;
        const size_t colon = file.rfind(':');
        if (colon != std::string::npos && inodes.count(file.substr(colon)))
            locks.insert(kind + ' ' + type + ' ' + file + ' ' + start + ' ' + end);
    }
    return locks;
}

// The names of `folder`'s files opened from now on, by this process or any
// other, until Opened is asked.
class OpensWatch {
public:
    explicit OpensWatch(const std::string& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    ~OpensWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OpensWatch(const OpensWatch&) = delete;
    OpensWatch& operator=(const OpensWatch&) = delete;

    bool Watching() const { return m_fd >= 0; }

    // The names opened since the last look, once each.
    std::set<std::string> Opened()
    {
        std::set<std::string> names;
        alignas(inotify_event) char events[16384];
        for (ssize_t got; (got = read(m_fd, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0)
                    names.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return names;
    }

private:
    int m_fd;
};
