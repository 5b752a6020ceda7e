#pragma once
// Objects that receive commands: message-map tables, command routing and the
// enabling of commands through CCmdUI.

#include "Afx.h"

class CObject;

// Stands in for the run-time class of a dynamically creatable class.
struct CRuntimeClass {
    const char* className;
    CObject* (*createObject)();
    CObject* CreateObject() const { return createObject ? createObject() : nullptr; }
};

class CObject {
public:
    virtual ~CObject() = default;
};

#define DECLARE_DYNCREATE(class_name)            \
public:                                          \
    static const CRuntimeClass class##class_name; \
    static CObject* CreateObject();

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                       \
    CObject* class_name::CreateObject() { return new class_name; }             \
    const CRuntimeClass class_name::class##class_name = {#class_name, &class_name::CreateObject};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CCmdTarget;

// The state of one command's user interface (a menu item, a shortcut) while
// its update handler decides whether it is enabled and checked.
class CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    void Enable(BOOL on = TRUE) { m_bEnabled = on != FALSE; }
    void SetCheck(int check = 1) { m_nCheck = check; }

    UINT m_nID;
    bool m_bEnabled = true;
    int m_nCheck = 0;
    // Set by routing when some object handles the command; a command nobody
    // handles is disabled.
    bool m_bHandled = false;
};

using AFX_PMSG = void (CCmdTarget::*)();
using AFX_PUPDATE = void (CCmdTarget::*)(CCmdUI*);

struct AFX_MSGMAP_ENTRY {
    UINT id;
    AFX_PMSG command;        // the handler, or nullptr
    AFX_PUPDATE update;      // the update handler, or nullptr
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*base)();
    const AFX_MSGMAP_ENTRY* entries;   // ends with an entry of ID 0
};

enum class CmdCode { Command, UpdateUI };

class CCmdTarget : public CObject {
public:
    // Looks the command up in this object's message map (and its bases').
    // For CmdCode::Command runs the handler, for CmdCode::UpdateUI the
    // update handler with `ui`. Returns TRUE when the map has an entry.
    virtual BOOL OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui);

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    static const AFX_MSGMAP* GetThisMessageMap();
};

#define DECLARE_MESSAGE_MAP()                                       \
protected:                                                          \
    static const AFX_MSGMAP* GetThisMessageMap();                   \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                              \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                         \
    {                                                                       \
        using ThisClass [[maybe_unused]] = theClass;                                      \
        using TheBaseClass = baseClass;                                     \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define ON_COMMAND(id, memberFxn) \
    {id, static_cast<AFX_PMSG>(&ThisClass::memberFxn), nullptr},

#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    {id, nullptr, static_cast<AFX_PUPDATE>(&ThisClass::memberFxn)},

#define END_MESSAGE_MAP()                                                   \
            {0, nullptr, nullptr}};                                         \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                        \
    }
