#pragma once
// File > 另存为记录文件 and File > 上传到服务器: the register moved between
// the office's server and a record file.

struct ViewState;

// Asks for the name of a new record file and writes the whole register of
// the server open into it, every record as it stood at one moment, with
// its ID and all its columns; a progress window shows the work while it
// takes long, and its cancel leaves no file. Tells the operator where the
// file went and how many records it holds, or why none was written. The
// register stays open.
void SaveRegisterAsRecordFile(ViewState& state);   /* a server's register open and listed */

// Asks for a database on a server (the connect dialog, again after a wrong
// password) and copies every record of the open record file into a
// register there that holds none, IDs kept, all or none. Tells the operator
// how many records went up, or the server's reason why none did. The
// record file stays open.
void UploadRecordFile(ViewState& state);           /* a record file open and listed */
