#pragma once
// Toolkit objects built from the resource tables.

#include "Resources.h"

#include <QIcon>
#include <QKeySequence>

class QMenu;
class QWidget;
class CFrameWnd;

QIcon LoadIconResource(UINT id);
QKeySequence KeySequenceOf(const AccelEntry& entry);

// Builds the popup's menu. Each item carries its command ID as its data.
// With an owner frame, the items are enabled and checked by the owner's
// update handlers each time the menu opens, a highlighted item shows its
// prompt in the owner's message pane, and the idle text returns when the
// menu closes.
QMenu* BuildPopupMenu(const MenuItemResource& popup, CFrameWnd* owner, QWidget* parent);
