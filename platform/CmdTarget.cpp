/*
 * Routes a command or an update-UI request by id through the object's own message map and then
 * each base map in turn, calling the first handler that fits.
 */
#include "CmdTarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui)
{
    bool found = false;
    // Each map's entries end at one whose id is 0, and a map without a base ends the walk.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->id != 0; ++entry) {
            if (entry->id != id)
                continue;
            if (code == CmdCode::Command && entry->command) {
                (this->*entry->command)();
                return TRUE;
            }
            if (code == CmdCode::UpdateUI && entry->update) {
                ui->m_bHandled = true;
                (this->*entry->update)(ui);
                return TRUE;
            }
            // A command handler without an update handler: enabled.
            if (code == CmdCode::UpdateUI && entry->command)
                found = true;
        }
        // A derived map's command handler without an update handler ends the walk here, so a base
        // map's update handler for the same id is never reached; the item counts as handled.
        if (found)
            break;
    }
    if (found) {
        ui->m_bHandled = true;
        return TRUE;
    }
    return FALSE;
}
