#pragma once
// Menus that show the frame's commands: their enabling and their prompts
// belong to the frame's command UI, so the frame (FrameWnd.cpp) gives them.

class QMenu;
class CFrameWnd;

// Each time `menu`, or a menu inside it, opens, its items are enabled and
// checked by the frame's update handlers; a highlighted item shows its
// prompt in the frame's message pane, and the idle text returns when the
// menu closes.
void ConnectCommandUI(QMenu& menu, CFrameWnd& frame);
