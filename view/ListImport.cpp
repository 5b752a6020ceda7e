#include "ListImport.h"

#include "File.h"
#include "FileDialog.h"
#include "FileWriting.h"
#include "ImportReading.h"
#include "ProgressDialog.h"
#include "ShowMessage.h"
#include "ViewState.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reading gives the seven texts in the order the store binds them.
static_assert(kImportTextCount == kRecordTextCount);

// The progress window's steps: the first half for reading the file, the
// second for storing its records.
constexpr long long kStepsPerHalf = 1000;

// The messages of a file not imported, each ending with what that leaves.
// The file as a whole: path, reason.
constexpr char kFileFormat[] = "不能导入文件 %s：%s。\n\n没有导入任何记录，记录文件保持不变。";
// A line of the file: path, line, reason.
constexpr char kLineFormat[] = "不能导入文件 %s：第 %d 行%s。\n\n没有导入任何记录，记录文件保持不变。";
// One value: path, line, the column's heading, reason.
constexpr char kValueFormat[] = "不能导入文件 %s：第 %d 行“%s”列%s。\n\n没有导入任何记录，记录文件保持不变。";
// Storing failed: path, SQLite's error text.
constexpr char kStoreFormat[] = "不能导入文件 %s：写入数据错误:%s。\n\n没有导入任何记录，记录文件保持不变。";
// No IDs left: path, the number of records.
constexpr char kNoIdsFormat[] = "不能导入文件 %s：记录 ID 已到最大值，放不下这 %zu 条记录。\n\n没有导入任何记录，记录文件保持不变。";

// Reads the whole file at the CP936 path; false with errno's value in
// `error` when it cannot.
bool ReadWholeFile(const CString& path, std::string& bytes, int* error)
{
    std::string systemPath;
    if (!PathToSystem(path, systemPath)) {
        *error = EILSEQ;
        return false;
    }
    const int fd = open(systemPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info {};
    bool read = fstat(fd, &info) == 0;
    if (read && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        read = false;
    }
    // Read in place, with room for a file that grows meanwhile.
    size_t filled = 0;
    if (read)
        bytes.resize(static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1);
    while (read) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            read = got == 0;
            break;
        }
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    *error = read ? 0 : errno;
    close(fd);
    return read;
}

// Why a file could not be read, from the errno of the failure.
CString ReadErrorReason(int error)
{
    switch (error) {
    case ENOENT: return "文件不存在";
    case EACCES: case EPERM: return "没有读取权限";
    default: return FileErrorReason(error);
    }
}

void ShowProblem(const CString& path, const ImportProblem& problem)
{
    if (problem.line == 0)
        ShowMessage(kFileFormat, path.GetString(), problem.reason.GetString());
    else if (problem.column.IsEmpty())
        ShowMessage(kLineFormat, path.GetString(), problem.line, problem.reason.GetString());
    else
        ShowMessage(kValueFormat, path.GetString(), problem.line, problem.column.GetString(), problem.reason.GetString());
}

} // namespace

IdRange ImportRecords(ViewState& state)
{
    const IdRange none{1, 0};
    CFileDialog dialog(TRUE, "csv", nullptr, OFN_HIDEREADONLY, "逗号分隔文件 | *.csv||");
    if (dialog.DoModal() != IDOK)
        return none;
    const CString path = dialog.GetPathName();
    if (path.IsEmpty()) {
        AfxMessageBox("文件名为空!");
        return none;
    }
    // The record file and what SQLite keeps beside it hold no records to
    // import, and are not opened behind SQLite's back.
    if (const CString part = RecordFilePartReason(path, state.file.IsOpen() ? state.path : CString()); !part.IsEmpty()) {
        ShowMessage(kFileFormat, path.GetString(), part.GetString());
        return none;
    }
    std::string bytes;
    if (int error = 0; !ReadWholeFile(path, bytes, &error)) {
        ShowMessage(kFileFormat, path.GetString(), ReadErrorReason(error).GetString());
        return none;
    }

    // Closed before any message shows, which it would otherwise hide.
    std::optional<CProgressDialog> progress(std::in_place, "正在导入...", 2 * kStepsPerHalf);
    ImportedRecords read;
    ImportProblem problem;
    const auto reading = [&progress](size_t done, size_t total) {
        return progress->SetPos(static_cast<long long>(done) * kStepsPerHalf / std::max<long long>(static_cast<long long>(total), 1)) != FALSE;
    };
    const ImportRead result = ReadImportFile(bytes.data(), bytes.size(), reading, &read, &problem);
    // The file's bytes are not needed while the records are stored.
    std::string().swap(bytes);
    if (result == ImportRead::Stopped)
        return none;
    if (result == ImportRead::Refused) {
        progress.reset();
        ShowProblem(path, problem);
        return none;
    }
    const size_t count = read.records.size();
    // IDs from lastId + 1 on, up to the highest a record can have.
    if (state.lastId > 0 && static_cast<size_t>(LONG_MAX - state.lastId) < count) {
        progress.reset();
        ShowMessage(kNoIdsFormat, path.GetString(), count);
        return none;
    }

    const long firstId = state.lastId + 1;
    const auto record = [&read](size_t index, NewRecord* values) {
        const ImportedRecord& imported = read.records[index];
        const char* text = read.texts.data() + imported.offset;
        for (int field = 0; field < kImportTextCount; ++field) {
            const std::uint32_t length = imported.lengths[field];
            values->texts[field] = length == kNoText ? nullptr : text;
            values->lengths[field] = length == kNoText ? 0 : static_cast<int>(length);
            if (length != kNoText)
                text += length;
        }
        values->sortNumber = imported.sortNumber;
    };
    const auto storing = [&progress, count](size_t done) {
        return progress->SetPos(kStepsPerHalf + static_cast<long long>(done) * kStepsPerHalf / static_cast<long long>(count)) != FALSE;
    };
    CString error;
    IdRange stored{1, 0};
    const int rc = state.Open().InsertRecords(firstId, count, record, storing, &stored, &error);
    progress.reset();
    if (rc == kInsertStopped)
        return none;
    if (rc != 0) {
        ShowMessage(kStoreFormat, path.GetString(), error.GetString());
        return none;
    }
    state.lastId = std::max(state.lastId, static_cast<long>(stored.highest));
    return stored;
}
