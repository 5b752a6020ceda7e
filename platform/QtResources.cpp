/*
 * Turns resource tables into toolkit objects: icons from their stored PNG images, key sequences
 * from accelerator entries, and pop-up menus built recursively from menu items.
 */
#include "QtResources.h"

#include "QtText.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

QIcon LoadIconResource(UINT id)
{
    QIcon icon;
    if (const IconResource* resource = AfxFindIcon(id)) {
        for (const IconImage& image : resource->images) {
            QPixmap pixmap;
            // An image that does not decode as PNG is skipped; with none decoded, or no such icon,
            // the icon stays empty.
            if (pixmap.loadFromData(image.png.data(), static_cast<uint>(image.png.size()), "PNG"))
                icon.addPixmap(pixmap);
        }
    }
    return icon;
}

QKeySequence KeySequenceOf(const AccelEntry& entry)
{
    int modifiers = 0;
    if (entry.flags & FCONTROL)
        modifiers |= Qt::CTRL;
    if (entry.flags & FSHIFT)
        modifiers |= Qt::SHIFT;
    if (entry.flags & FALT)
        modifiers |= Qt::ALT;
    // Letters and digits have the same codes as virtual keys and toolkit keys.
    return QKeySequence(modifiers | static_cast<int>(entry.key));
}

QMenu* BuildPopupMenu(const MenuItemResource& popup, QWidget* parent)
{
    auto* menu = new QMenu(ToQString(popup.text), parent);
    // Sub-menus are parented to the menu above them, so deleting the top menu deletes them all;
    // each action's data holds its command ID, which TrackPopupMenu reads back.
    for (const MenuItemResource& item : popup.items) {
        if (item.flags & MF_SEPARATOR)
            menu->addSeparator();
        else if (item.flags & MF_POPUP)
            menu->addMenu(BuildPopupMenu(item, menu));
        else
            menu->addAction(ToQString(item.text))->setData(item.id);
    }
    return menu;
}
