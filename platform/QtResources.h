#pragma once
// Toolkit objects built from the resource tables.

#include "Resources.h"

#include <QIcon>
#include <QKeySequence>

class QMenu;
class QWidget;

QIcon LoadIconResource(UINT id);
QKeySequence KeySequenceOf(const AccelEntry& entry);

// Builds the popup's menu. Each item carries its command ID as its data.
QMenu* BuildPopupMenu(const MenuItemResource& popup, QWidget* parent);
