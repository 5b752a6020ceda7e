/*
 * Carries out the two transfer commands: saving a connected server's register into a new record
 * file, and uploading the open record file's records into a server database. Each asks the
 * operator for a target and shows a progress window while the register's own call does the
 * copying. It closes that window first, then turns the call's result code into one message. Upload
 * reopens the connect dialog only when the server refuses the password; every other outcome ends
 * the command.
 */
#include "RegisterTransfer.h"

#include "DialogConnect.h"
#include "File.h"
#include "FileDialog.h"
#include "FileWriting.h"
#include "ProgressDialog.h"
#include "ShowMessage.h"
#include "ViewState.h"
#include "WinApp.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// The progress windows' steps.
constexpr long long kProgressSteps = 1000;

// 另存为记录文件's messages, each given the new file's path first.
constexpr char kSavedFormat[] = "已把服务器 %s 上的 %zu 条记录另存为记录文件 %s。";
constexpr char kNotSavedFormat[] = "不能另存为记录文件 %s：%s。\n\n没有写入任何文件。";
constexpr char kNotReadFormat[] = "不能另存为记录文件 %s：读取服务器 %s 上的登记簿出错：%s\n\n没有写入任何文件。";
constexpr char kLostFormat[] =
    "不能另存为记录文件 %s：与服务器 %s 的连接断开了：%s\n\n没有写入任何文件。下一个命令会重新连接服务器。";
// 上传到服务器's messages, each given the register there (user@host/database).
constexpr char kUploadedFormat[] =
    "已把 %zu 条记录上传到服务器 %s。\n\n记录文件 %s 保持打开；要在服务器上的登记簿里工作，请用“文件 > 连接服务器”。";
constexpr char kNotUploadedFormat[] = "不能上传到服务器 %s：%s\n\n没有上传任何记录，记录文件保持打开。";
constexpr char kNotEmptyFormat[] =
    "不能上传到服务器 %s：那里的登记簿已经有记录。\n\n只能上传到还没有登记簿或者登记簿里还没有记录的数据库。没有上传任何记录，那里的登记簿和记录文件都保持不变。";
// A wrong password, as File > Connect says it: the host, the user, the
// server's reason.
constexpr char kPasswordFormat[] = "服务器 %s 没有接受用户 %s 的密码：%s\n\n请重新输入密码。";

// Whether anything (a file, a folder, a link) has the CP936 path's name.
bool NameTaken(const CString& path)
{
    // lstat does not follow a link, so a dangling link also counts as taken; a path PathToSystem
    // cannot convert gives false.
    std::string systemPath;
    struct stat info;
    return PathToSystem(path, systemPath) && lstat(systemPath.c_str(), &info) == 0;
}

} // namespace

void SaveRegisterAsRecordFile(ViewState& state)
{
    assert(state.server && "another register is saved as a record file only from a server");
    ServerRegister& server = *state.server;
    const CString path = AskNewRecordFilePath();
    if (path.IsEmpty())
        return;
    // A path refused for its name is reported before the disk is looked at.
    if (const CString refused = RefusedFileReason(path, CString()); !refused.IsEmpty()) {
        ShowMessage(kNotSavedFormat, path.GetString(), refused.GetString());
        return;
    }
    // As File New: an existing file is never written over.
    if (NameTaken(path)) {
        AfxMessageBox("此文件已存在!");
        return;
    }

    // Closed before any message shows, which it would otherwise hide.
    std::optional<CProgressDialog> progress(std::in_place, "正在另存为记录文件...", kProgressSteps);
    // Maps done of total onto the window's steps, with done clamped to total and a zero total
    // taken as one; e.g. 250 of 4000 gives 250 * 1000 / 4000 = 62.
    const auto report = [&progress](size_t done, size_t total) {
        const auto all = static_cast<long long>(std::max<size_t>(total, 1));
        return progress->SetPos(std::min(static_cast<long long>(done), all) * kProgressSteps / all) != FALSE;
    };
    size_t saved = 0;
    int fileError = 0;
    CString error;
    const int rc = server.SaveAsRecordFile(path, report, &saved, &fileError, &error);
    progress.reset();
    switch (rc) {
    case 0:
        ShowMessage(kSavedFormat, state.path.GetString(), saved, path.GetString());
        break;
    case kInsertStopped:
        break;
    case kSaveTargetExists:
        AfxMessageBox("此文件已存在!");
        break;
    case kSaveNotWritten:
        // A file error number, when set, is reported in preference to the error text.
        ShowMessage(kNotSavedFormat, path.GetString(), fileError != 0 ? FileErrorReason(fileError).GetString() : error.GetString());
        break;
    case kRegisterLost:
        ShowMessage(kLostFormat, path.GetString(), state.path.GetString(), error.GetString());
        break;
    default:
        ShowMessage(kNotReadFormat, path.GetString(), state.path.GetString(), error.GetString());
        break;
    }
}

void UploadRecordFile(ViewState& state)
{
    assert(state.file.IsOpen() && !state.server && "a record file open is uploaded");
    CDialogConnect dlg;
    for (;;) {
        if (dlg.DoModal() != IDOK)
            return;
        // Built once per attempt so that every message names the register as user@host/database.
        const CString target = dlg.m_strUser + "@" + dlg.m_strHost + "/" + dlg.m_strDatabase;
        CString error;
        size_t uploaded = 0;
        // Closed before any message shows, which it would otherwise hide.
        std::optional<CProgressDialog> progress(std::in_place, "正在上传...", kProgressSteps);
        const auto report = [&progress](size_t done, size_t total) {
            const auto all = static_cast<long long>(std::max<size_t>(total, 1));
            return progress->SetPos(std::min(static_cast<long long>(done), all) * kProgressSteps / all) != FALSE;
        };
        const int rc = ServerRegister::Upload(state.file, ServerLogin{dlg.m_strHost, dlg.m_strDatabase, dlg.m_strUser, dlg.m_strPassword},
                                              &error, &uploaded, report);
        progress.reset();
        // The password is kept nowhere.
        dlg.m_strPassword.Empty();
        if (rc == kInsertStopped)
            return;
        // Only this result loops back to the dialog; each other result shows at most one message
        // and returns.
        if (rc == kServerPasswordNeeded) {
            ShowMessage(kPasswordFormat, dlg.m_strHost.GetString(), dlg.m_strUser.GetString(), error.GetString());
            continue;
        }
        if (rc == 0)
            ShowMessage(kUploadedFormat, uploaded, target.GetString(), state.path.GetString());
        else if (rc == kServerNotEmpty)
            ShowMessage(kNotEmptyFormat, target.GetString());
        else
            ShowMessage(kNotUploadedFormat, target.GetString(), error.GetString());
        return;
    }
}
