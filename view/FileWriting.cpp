#include "FileWriting.h"

#include <cerrno>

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
