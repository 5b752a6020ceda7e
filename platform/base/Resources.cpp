/*
 * Keeps a copy of the installed ResourceSet and finds each kind of entry by ID with a linear scan.
 * The copied spans still point at the installer's tables, so those tables must outlive every
 * lookup.
 */
#include "Resources.h"

namespace {
ResourceSet g_resources{};

template <typename T>
const T* FindById(std::span<const T> table, UINT id)
{
    // With duplicate IDs, the first entry in table order wins; before AfxSetResources the spans
    // are empty, so the result is nullptr.
    for (const T& entry : table)
        if (entry.id == id)
            return &entry;
    return nullptr;
}
} // namespace

void AfxSetResources(const ResourceSet& resources) { g_resources = resources; }
const MenuResource* AfxFindMenu(UINT id) { return FindById(g_resources.menus, id); }
const AcceleratorResource* AfxFindAccelerators(UINT id) { return FindById(g_resources.accelerators, id); }
const DialogResource* AfxFindDialog(UINT id) { return FindById(g_resources.dialogs, id); }
const IconResource* AfxFindIcon(UINT id) { return FindById(g_resources.icons, id); }

const char* AfxFindString(UINT id)
{
    const StringResource* entry = FindById(g_resources.strings, id);
    return entry ? entry->text : nullptr;
}
