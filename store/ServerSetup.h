#pragma once
// The set-up text of a register on a server, UTF-8: the package's own
// file (package/quorvantel-server.sql), built into the program, so that
// the program and an administrator's psql run one and the same text.

const char* ServerSetupText();
