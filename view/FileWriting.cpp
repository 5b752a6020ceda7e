#include "FileWriting.h"

#include "File.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace {

// The two UTF-8 paths name one file: the same file where both exist, the
// same name in the same folder where neither does yet.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat one, other;
    const bool oneExists = stat(a.c_str(), &one) == 0;
    const bool otherExists = stat(b.c_str(), &other) == 0;
    if (oneExists || otherExists)
        return oneExists && otherExists && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    const size_t slashA = a.rfind('/');
    const size_t slashB = b.rfind('/');
    return a.substr(slashA + 1) == b.substr(slashB + 1) && stat(FolderOf(a).c_str(), &one) == 0
        && stat(FolderOf(b).c_str(), &other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace

CString FileErrorReason(int error)
{
    switch (error) {
    case ENOSPC: return "磁盘已满";
    case EDQUOT: return "磁盘配额已用完";
    case EFBIG: return "文件超过了允许的大小";
    case EIO: return "磁盘读写错误";
    case EACCES: case EPERM: case EROFS: return "没有写入权限";
    case ENOMEM: return "内存不足";
    case EISDIR: return "这是一个文件夹";
    case ENOENT: case ENOTDIR: return "文件夹不存在";
    case ENAMETOOLONG: return "文件名太长";
    case EILSEQ: return "文件名里有不能使用的字符";
    default: {
        CString reason;
        reason.Format("系统错误 %d", error);
        return reason;
    }
    }
}

CString RefusedFileReason(const CString& path, const CString& recordPath)
{
    std::string target, record;
    // A path with no UTF-8 form fails when it is written, which says so.
    if (!PathToSystem(path, target))
        return CString();
    if (!recordPath.IsEmpty() && PathToSystem(recordPath, record)) {
        // The register would be replaced by a text or a printout.
        if (SameFile(target, record))
            return "这是正在使用的记录文件";
        // So would the copy File Open keeps of it.
        if (SameFile(target, record + ".bak"))
            return "这是正在使用的记录文件的备份";
    }
    if (IsFileHeld(path))
        return "这个文件正被另一个程序使用";
    return CString();
}
