#include "FileWriting.h"

#include "File.h"
#include "FileDialog.h"
#include "WinApp.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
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

// The files SQLite keeps beside an open database, by what follows its name.
constexpr const char* kSideFileEnds[] = {"-wal", "-shm", "-journal"};

// The record file's path when `path` (CP936) names a file SQLite keeps
// beside it; empty otherwise. The ends are ASCII from a '-', which is no
// second byte of a Chinese character.
CString SideFileOwner(const CString& path)
{
    const std::string_view text(path.GetString(), static_cast<size_t>(path.GetLength()));
    for (const char* end : kSideFileEnds) {
        const size_t length = std::strlen(end);
        if (text.size() > length && text.substr(text.size() - length) == end)
            return path.Left(static_cast<int>(text.size() - length));
    }
    return CString();
}

} // namespace

CString RecordFilePartReason(const CString& path, const CString& recordPath)
{
    std::string target, record;
    if (recordPath.IsEmpty() || !PathToSystem(path, target) || !PathToSystem(recordPath, record))
        return CString();
    if (SameFile(target, record))
        return "这是正在使用的记录文件";
    for (const char* end : kSideFileEnds)
        if (SameFile(target, record + end))
            return "这是正在使用的记录文件的附属文件";
    return CString();
}

CString AskNewRecordFilePath()
{
    CFileDialog dialog(TRUE, "qv", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "供水自助受理文件 | *.qv||");
    if (dialog.DoModal() != IDOK)
        return CString();
    const CString path = dialog.GetPathName();
    if (path.IsEmpty())
        AfxMessageBox("文件名为空!");
    return path;
}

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
    // The register would be replaced by a text or a printout, or lose the
    // records its log holds.
    if (const CString part = RecordFilePartReason(path, recordPath); !part.IsEmpty())
        return part;
    // So would the copy File Open keeps of it.
    if (!recordPath.IsEmpty() && PathToSystem(recordPath, record) && SameFile(target, record + ".bak"))
        return "这是正在使用的记录文件的备份";
    if (IsFileHeld(path))
        return "这个文件正被另一个程序使用";
    // Another copy's record file keeps its log and shared memory beside it.
    if (const CString owner = SideFileOwner(path); !owner.IsEmpty() && IsFileHeld(owner))
        return "这是另一个程序正在使用的记录文件的附属文件";
    return CString();
}
