#pragma once
// SQLite's locks on a record file and its shared-memory file, kept on open
// file descriptions of the store's own instead of the process.
//
// The record locks SQLite takes through fcntl belong to the process: any
// close of any descriptor of the file, by any code of the process (a file
// dialog that reads a file to learn its type, a library that opens the
// file to look at it), drops every one of them, and another program then
// takes itself for the file's only user: it may checkpoint and delete the
// write-ahead log under this one, and records committed later are lost.
//
// Once installed, SQLite's lock requests go to one open file description
// per file, which the store opens itself and keeps until SQLite closes its
// last descriptor of that file. Locks on an open file description go only
// with the description: a close of another descriptor leaves them. They
// still exclude the locks of other programs exactly as the process's own
// did, and the process's connections still share them as SQLite expects
// (one description per file, as there was one process per file).

// Installs the store's locking in SQLite, once, before the first connection
// is opened. True when every connection of the process locks through it.
bool LockOnOwnDescriptions();
