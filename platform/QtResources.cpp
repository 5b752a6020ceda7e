#include "QtResources.h"

#include "FrameWnd.h"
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

QMenu* BuildPopupMenu(const MenuItemResource& popup, CFrameWnd* owner, QWidget* parent)
{
    auto* menu = new QMenu(ToQString(popup.text), parent);
    for (const MenuItemResource& item : popup.items) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        if (item.flags & MF_POPUP) {
            menu->addMenu(BuildPopupMenu(item, owner, menu));
            continue;
        }
        QAction* action = menu->addAction(ToQString(item.text));
        action->setData(item.id);
        if (owner)
            QObject::connect(action, &QAction::hovered, menu, [owner, id = item.id] { owner->SetMessageText(id); });
    }
    if (owner) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [owner, menu] {
            for (QAction* action : menu->actions()) {
                const UINT id = action->data().toUInt();
                if (id == 0)
                    continue;
                const CCmdUI ui = owner->QueryCommand(id);
                action->setEnabled(ui.m_bEnabled);
                action->setCheckable(ui.m_nCheck != 0 || action->isCheckable());
                action->setChecked(ui.m_nCheck != 0);
            }
        });
        QObject::connect(menu, &QMenu::aboutToHide, menu, [owner] { owner->SetMessageText(AFX_IDS_IDLEMESSAGE); });
    }
    return menu;
}
