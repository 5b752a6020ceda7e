// The string table. A command's status-bar prompt is the text before "\n";
// the text after it would be the command's tool tip.

#include "ResourceTables.h"
#include "resource.h"

namespace {

constexpr StringResource kStrings[] = {
    {IDP_OLE_INIT_FAILED, "OLE 初始化失败。请确保 OLE 库是正确的版本。"},
    {IDP_SOCKETS_INIT_FAILED, "Windows 套接字初始化失败。"},
    // The document string: window title, document name (empty, so a new
    // document is untitled), type name, file filter, extension, file type ID
    // and file type name.
    {IDR_MAINFRAME,
     "自助供水受理\n\nQuorvantel\nQuorvantel Files (*.qv)\n.qv\nQuorvantel.Document\nQuorvantel.Document"},
    {AFX_IDS_APP_TITLE, "Quorvantel"},
    {AFX_IDS_IDLEMESSAGE, "就绪"},
    {ID_FILE_NEW, "创建新文档\n新建"},
    {ID_FILE_OPEN, "打开现有文档\n打开"},
    {ID_FILE_CONNECT, "连接办公室服务器上的登记簿\n连接服务器"},
    {ID_FILE_SAVE_AS_RECORD_FILE, "把服务器上的整个登记簿另存为一个记录文件\n另存为记录文件"},
    {ID_FILE_UPLOAD, "把打开的记录文件上传到服务器上还没有登记簿的数据库\n上传到服务器"},
    {ID_FILE_IMPORT, "从逗号分隔文件导入记录\n导入"},
    {ID_FILE_EXPORT, "将列出的记录导出为 Excel 工作簿或逗号分隔文件\n导出"},
    {ID_FILE_PRINT, "打印列出的记录\n打印"},
    {ID_FILE_PRINT_PREVIEW, "显示列出的记录打印出来的样子\n打印预览"},
    {ID_APP_ABOUT, "显示程序信息、版本号和版权信息\n关于"},
    {ID_APP_EXIT, "退出应用程序；提示保存文档\n退出"},
    // The lock-key panes show these while the key is on; the texts also set
    // the panes' widths.
    {ID_INDICATOR_CAPS, "大写"},
    {ID_INDICATOR_NUM, "数字"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_VIEW_STATUS_BAR, "显示或隐藏状态栏\n切换状态栏"},
    {AFX_IDS_UNTITLED, "无标题"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "创建空文档失败。"},
    {AFX_IDP_UNREG_DONE, "系统注册表项已移除，INI 文件(若有)已删除。"},
};

} // namespace

std::span<const StringResource> StringTable() { return kStrings; }
