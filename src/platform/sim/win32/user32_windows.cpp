// The simulated window system: modal dialogs made from the module's templates, their controls,
// focus and default button, the system menu, minimising, activation, painting on demand, the
// dialog manager's keyboard handling and the default window and dialog procedures; message
// boxes as modal windows; string and icon resources; the actions a user takes on all of these;
// the end of the session; and the requests of other processes to this one's windows (a window
// handle carries the number of its process, as handles are the whole system's on Windows).
#include "platform/sim/internal.h"
#include "platform/sim/machine/journal.h"
#include "platform/sim/machine/processes.h"
#include "platform/sim/win32/user32_resources.h"
#include "platform/sim/ui.h"

#include <iterator>
#include <map>
#include <unistd.h>

namespace sim {

namespace {

// Starting values for the handles this file hands out. Window, menu and device-context counters
// each begin at their own base and step by 2 from there. Icon handles are a base plus the resource
// ordinal.
enum : uintptr_t {
    kModuleHandle = 0x400000, // where a Windows executable is loaded
    kFirstWindow = 0x10010,
    kFirstMenu = 0x20010,
    kFirstDc = 0x30010,
    kModuleIconBase = 0x50000,
    kSystemIconBase = 0x60000,
};
// Dialog templates measure in dialog units. A horizontal unit is a quarter of kBaseUnitX pixels
// and a vertical unit an eighth of kBaseUnitY pixels; GetClientRect and the screen size below
// convert with these.
enum : int {
    kBaseUnitX = 6, // average character of 8-point MS Shell Dlg: 6 x 13 pixels
    kBaseUnitY = 13,
    kIconSize = 32,
    kSmallIconSize = 16,
    kScreenWidth = 1024,
    kScreenHeight = 768,
    kDefaultMinimizedSize = 36,
    kFirstSystemIcon = 32512, // IDI_APPLICATION
    kLastSystemIcon = 32518,
    // Integer division gives 1024*4/6 = 682 units across and 768*8/13 = 472 units down. DS_CENTER
    // centres a dialog in this space.
    kScreenWidthDlu = kScreenWidth * 4 / kBaseUnitX, // the screen, in dialog units
    kScreenHeightDlu = kScreenHeight * 8 / kBaseUnitY,
};
// Masks off the low four bits of a WM_SYSCOMMAND code before DefaultSysCommand compares it, so
// SC_CLOSE with any of those bits set still closes.
const UINT kSysCommandMask = 0xFFF0;

// Send picks the procedure by kind: a dialog goes through its DLGPROC, then the dialog defaults; a
// control handles BM_CLICK, then the window defaults; a message box gets only the window defaults.
enum class Kind { Dialog, Control, Box };

struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};

// One record serves all three kinds. Controls use parent, id, className and iconId. Boxes use
// boxCaption, answered and answer. Dialogs use templateId, proc, children, focus and the default
// ids. Every record lives in WindowSystem::windows, keyed by its handle.
struct Window {
    HWND handle = nullptr;
    Kind kind = Kind::Dialog;
    int templateId = 0;
    HWND parent = nullptr; // a control's dialog
    HWND owner = nullptr;  // a dialog's or a box's owner
    int id = 0;
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int iconId = -1;
    int templateDefaultId = 0; // the template's default push button; 0 for none
    // The push button Enter presses: the template's, or the one the dialog manager last moved
    // the focus to. A click or SetFocus moves the focus without changing it.
    int defaultId = 0;
    DLGPROC proc = nullptr;
    std::vector<HWND> children;
    HWND focus = nullptr;
    bool iconic = false;
    // A counter rather than a flag: nested message boxes or dialogs over the same owner each add
    // one. The owner takes input again only when the count is back to 0.
    int disabled = 0; // modal windows it owns that are open
    bool visible = false;
    bool ended = false;
    INT_PTR result = 0;
    HICON icons[2] = {nullptr, nullptr};
    HMENU sysMenu = nullptr;
    bool invalid = false;
    bool paintPosted = false;
    bool iconDrawn = false;
    std::string boxCaption; // a message box's caption (its text is text)
    bool answered = false;
    int answer = 0;
};

// All window-system state, reached through S(). ResetWindows replaces it whole, which also
// restarts the handle counters at their bases.
struct WindowSystem {
    std::map<uintptr_t, Window> windows;
    // A window is pushed on top when created and removed by Destroy. InputWindow, ActiveDialog and
    // the lookups below walk it from the top down.
    std::vector<HWND> zOrder; // open dialogs and boxes, bottom to top
    HWND active = nullptr;    // the window that has the activation
    std::map<uintptr_t, std::vector<MenuItem>> menus;
    std::map<uintptr_t, HWND> paintDcs; // device contexts handed out by BeginPaint
    std::vector<IconDrawing> drawings;
    uintptr_t nextWindow = kFirstWindow;
    uintptr_t nextMenu = kFirstMenu;
    uintptr_t nextDc = kFirstDc;
    int minimizedWidth = kDefaultMinimizedSize;
    int minimizedHeight = kDefaultMinimizedSize;
};
WindowSystem &S() {
    static WindowSystem state;
    return state;
}

// Turns a handle or pointer into the 64-bit value that Enter records as an argument.
uint64_t H(const void *handle) {
    return (uint64_t)(uintptr_t)handle;
}

Window *Find(HWND h) {
    auto it = S().windows.find((uintptr_t)h);
    return it == S().windows.end() ? nullptr : &it->second;
}

// The handle ORs WindowHandleTag() into the counter; IsOtherProcess later reads a process number
// out of a handle with ProcessOfWindow. Records are never moved by the std::map, so the returned
// pointer stays valid until that window is erased.
Window *NewWindow(Kind kind) {
    HWND h = (HWND)(uintptr_t)(WindowHandleTag() | S().nextWindow);
    S().nextWindow += 2;
    Window &w = S().windows[(uintptr_t)h];
    w.handle = h;
    w.kind = kind;
    return &w;
}

// The dialog or box a window belongs to.
HWND TopLevelOf(HWND h) {
    Window *w = Find(h);
    while (w && w->kind == Kind::Control)
        w = Find(w->parent);
    return w ? w->handle : nullptr;
}

// The low four bits of a button's style select its type. Only BS_PUSHBUTTON and BS_DEFPUSHBUTTON,
// the two lowest, pass; check boxes, radio buttons and the rest do not.
bool IsPushButton(const Window *w) {
    return w && w->kind == Kind::Control && w->className == "Button" &&
           (w->style & 0xF) <= BS_DEFPUSHBUTTON;
}

bool ControlTakesInput(const Window *w) {
    return w && w->visible && !(w->style & WS_DISABLED);
}

// Searches the dialog's children in template order, so with duplicate ids the first control wins.
// An unknown dialog or id gives null.
HWND ItemOf(HWND dialog, int id) {
    Window *d = Find(dialog);
    if (!d)
        return nullptr;
    for (HWND child : d->children) {
        Window *c = Find(child);
        if (c && c->id == id)
            return child;
    }
    return nullptr;
}

// Rounds half away from zero. Example: 5*6/4 is 7.5, and (30+2)/4 gives 8; for -5, (-30-2)/4 gives
// -8.
int MulDivRounded(int value, int numerator, int denominator) {
    long long product = (long long)value * numerator;
    long long half = denominator / 2;
    return (int)(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// ---- Menus ----

std::vector<MenuItem> DefaultSystemMenu(DWORD style) {
    // Built from the style: Minimize and Maximize appear only with their boxes. GetSystemMenu with
    // bRevert restores this list, and SystemMenuItems shows it when no menu was ever handed out.
    std::vector<MenuItem> items = {{MF_STRING, SC_RESTORE, "&Restore"},
                                   {MF_STRING, SC_MOVE, "&Move"}};
    if (style & WS_MINIMIZEBOX)
        items.push_back({MF_STRING, SC_MINIMIZE, "Mi&nimize"});
    if (style & WS_MAXIMIZEBOX)
        items.push_back({MF_STRING, SC_MAXIMIZE, "Ma&ximize"});
    items.push_back({MF_SEPARATOR, 0, ""});
    items.push_back({MF_STRING, SC_CLOSE, "&Close\tAlt+F4"});
    return items;
}

// Created lazily on the first GetSystemMenu, and the same handle is returned after that. Its items
// live in S().menus until the window is destroyed.
HMENU SystemMenuOf(Window *w) {
    if (!w->sysMenu) {
        w->sysMenu = (HMENU)S().nextMenu;
        S().nextMenu += 2;
        S().menus[(uintptr_t)w->sysMenu] = DefaultSystemMenu(w->style);
    }
    return w->sysMenu;
}

// ---- Window procedures ----

LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
HWND InputWindow();

// Several invalidations before the posted task runs give a single WM_PAINT, because paintPosted
// stops a second post. The task rechecks the window, since it may have been destroyed or hidden
// meanwhile.
void Invalidate(HWND h) {
    Window *w = Find(h);
    if (!w)
        return;
    w->invalid = true;
    if (w->paintPosted)
        return;
    w->paintPosted = true;
    PostTask([h] {
        Window *w = Find(h);
        if (!w)
            return;
        w->paintPosted = false;
        if (!w->invalid || !w->visible)
            return;
        Send(h, WM_PAINT, 0, 0);
        if ((w = Find(h)) != nullptr)
            w->invalid = false; // a window that paints nothing is not asked again
    });
}

// Moves the activation: WM_ACTIVATE to the window that loses it, then to the one that gains it.
void Activate(HWND h) {
    // Calling it for the active window does nothing, so no repeated WM_ACTIVATE is sent. The high
    // word of wParam tells each window whether it is minimised, and lParam names the other window.
    HWND old = S().active;
    if (old == h)
        return;
    S().active = h;
    if (Window *w = Find(old))
        Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, w->iconic), (LPARAM)h);
    if (Window *w = Find(h))
        Send(h, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->iconic), (LPARAM)old);
}

// Minimising gives up the activation; restoring takes it.
void SetIconic(HWND h, bool iconic) {
    // Either change clears iconDrawn and invalidates, so the next WM_PAINT decides afresh whether
    // an icon gets drawn. Minimising a window that is not active leaves the activation where it
    // is.
    Window *w = Find(h);
    if (!w || w->iconic == iconic)
        return;
    w->iconic = iconic;
    w->iconDrawn = false;
    Invalidate(h);
    if (iconic && S().active == h)
        Activate(nullptr);
    else if (!iconic)
        Activate(h);
}

void DefaultSysCommand(HWND h, UINT command) {
    switch (command & kSysCommandMask) {
    case SC_CLOSE:
        Send(h, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        SetIconic(h, true);
        break;
    case SC_RESTORE:
        SetIconic(h, false);
        break;
    default: // moving, sizing and the rest change nothing the simulation shows
        break;
    }
}

// Copies at most size-1 characters and always terminates when size > 0; the result excludes the
// terminator. Example: "Cancel" into size 4 gives "Can" and returns 3. A null buffer or
// non-positive size writes nothing and returns 0.
int CopyText(const std::string &text, char *buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    int n = (int)text.size() < size - 1 ? (int)text.size() : size - 1;
    memcpy(buffer, text.data(), (size_t)n);
    buffer[n] = '\0';
    return n;
}

LRESULT DefaultWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *w = Find(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_SETTEXT:
        // A null lParam empties the text.
        w->text = lParam ? (const char *)lParam : "";
        return TRUE;
    case WM_GETTEXT:
        return CopyText(w->text, (char *)lParam, (int)wParam);
    case WM_GETTEXTLENGTH:
        return (LRESULT)w->text.size();
    case WM_SYSCOMMAND:
        DefaultSysCommand(h, (UINT)wParam);
        return 0;
    case WM_PAINT:
        // A procedure that leaves WM_PAINT to the defaults is validated here, so Invalidate's task
        // does not ask it again.
        w->invalid = false;
        w->iconDrawn = false;
        return 0;
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND:
        return 1;
    case WM_SETICON: {
        // Index 1 holds the ICON_BIG icon and index 0 any other; the previous handle is returned,
        // as WM_SETICON does.
        int which = wParam == ICON_BIG ? 1 : 0;
        HICON previous = w->icons[which];
        w->icons[which] = (HICON)lParam;
        return (LRESULT)previous;
    }
    case WM_GETICON:
        return (LRESULT)w->icons[wParam == ICON_BIG ? 1 : 0];
    case WM_QUERYENDSESSION:
        return TRUE; // the session may end
    default:
        return 0;
    }
}

LRESULT DefaultDialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *w = Find(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_CLOSE: {
        // A dialog's close is its Cancel, as the dialog manager turns it.
        HWND cancel = ItemOf(h, IDCANCEL);
        // The command is posted, not sent, so it reaches the dialog after the current message has
        // returned, and only if the dialog still exists. With no IDCANCEL control, lParam is null.
        PostTask([h, cancel] {
            if (Find(h))
                Send(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        });
        return 0;
    }
    case DM_GETDEFID:
        // The id sits in the low word and DC_HASDEFID in the high one; DialogEnter checks the high
        // word before trusting the id.
        return w->defaultId ? MAKELONG(w->defaultId, DC_HASDEFID) : 0;
    default:
        return DefaultWindowProc(h, msg, wParam, lParam);
    }
}

// The few messages whose result a dialog procedure returns itself.
bool ResultIsDirect(UINT msg) {
    return msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON;
}

LRESULT DialogWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *w = Find(h);
    DLGPROC proc = w ? w->proc : nullptr;
    // A dialog procedure returns non-zero to mean handled. For most messages the caller then gets
    // 0, and only the messages in ResultIsDirect pass the procedure's own value back. Anything
    // unhandled goes to DefaultDialogProc.
    INT_PTR handled = proc ? proc(h, msg, wParam, lParam) : FALSE;
    if (handled)
        return ResultIsDirect(msg) ? handled : 0;
    return DefaultDialogProc(h, msg, wParam, lParam);
}

LRESULT ControlWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *w = Find(h);
    // A click on a push button becomes a synchronous WM_COMMAND with BN_CLICKED to its dialog.
    // BM_CLICK on any other control type reaches DefaultWindowProc and does nothing.
    if (msg == BM_CLICK && IsPushButton(w)) {
        Send(w->parent, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED), (LPARAM)h);
        return 0;
    }
    return DefaultWindowProc(h, msg, wParam, lParam);
}

LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *w = Find(h);
    if (!w)
        return 0;
    switch (w->kind) {
    case Kind::Dialog:
        return DialogWindowProc(h, msg, wParam, lParam);
    case Kind::Control:
        return ControlWindowProc(h, msg, wParam, lParam);
    default:
        return DefaultWindowProc(h, msg, wParam, lParam);
    }
}

// ---- Dialogs ----

const DialogTemplate *FindTemplate(HINSTANCE instance, LPCSTR name) {
    // Only this module (or a null instance) and integer ordinals are found; a template named by a
    // string gives null.
    if ((instance && (uintptr_t)instance != kModuleHandle) || !IS_INTRESOURCE(name))
        return nullptr;
    const auto &dialogs = ModuleResources().dialogs;
    auto it = dialogs.find((int)(uintptr_t)name);
    return it == dialogs.end() ? nullptr : &it->second;
}

// Styles, position and size as the template gives them, for a dialog or one of its controls.
template <typename Template> void Place(Window *w, const Template &t) {
    w->style = t.style;
    w->exStyle = t.exStyle;
    w->x = t.x;
    w->y = t.y;
    w->cx = t.cx;
    w->cy = t.cy;
}

void AddControl(Window *dialog, const ControlTemplate &t) {
    HWND parent = dialog->handle;
    Window *c = NewWindow(Kind::Control);
    c->parent = parent;
    c->id = t.id;
    c->className = t.className;
    c->text = t.text;
    Place(c, t);
    // An icon static takes its icon from the template's textId; every other control keeps -1.
    c->iconId = (t.style & 0xF) == SS_ICON && t.className == "Static" ? t.textId : -1;
    c->visible = (t.style & WS_VISIBLE) != 0;
    HWND handle = c->handle;
    dialog = Find(parent); // the map may have moved nothing, but stay on the safe side
    dialog->children.push_back(handle);
    // Only the first default push button in template order sets the default; later ones keep their
    // style but are not the default.
    if (IsPushButton(c) && (t.style & 0xF) == BS_DEFPUSHBUTTON && !dialog->templateDefaultId)
        dialog->templateDefaultId = dialog->defaultId = t.id;
}

HWND CreateDialogWindow(const DialogTemplate &t, HWND owner, DLGPROC proc) {
    Window *d = NewWindow(Kind::Dialog);
    d->templateId = t.id;
    d->owner = owner;
    d->text = t.caption;
    Place(d, t);
    // Example: a template 200 units wide gets x = (682-200)/2 = 241.
    if (t.style & DS_CENTER) { // in the middle of the screen, whatever the template says
        d->x = (kScreenWidthDlu - t.cx) / 2;
        d->y = (kScreenHeightDlu - t.cy) / 2;
    }
    d->proc = proc;
    HWND h = d->handle;
    // Each control is added through a fresh Find, and in template order, which is also the tab
    // order and the ItemOf search order.
    for (const ControlTemplate &c : t.controls)
        AddControl(Find(h), c);
    // The dialog sits on top of the z-order already but stays invisible until RunModal shows it,
    // so InputWindow passes over it until then.
    S().zOrder.push_back(h);
    return h;
}

// Keeps children order and takes only controls with WS_TABSTOP that are visible and not
// WS_DISABLED.
std::vector<HWND> TabStops(HWND dialog) {
    std::vector<HWND> stops;
    Window *d = Find(dialog);
    if (!d)
        return stops;
    for (HWND child : d->children) {
        Window *c = Find(child);
        if (c && (c->style & WS_TABSTOP) && ControlTakesInput(c))
            stops.push_back(child);
    }
    return stops;
}

void SetFocusTo(HWND dialog, HWND control) {
    Window *d = Find(dialog);
    if (d)
        d->focus = control;
}

// Focus wraps around the tab stops. Example: with three stops and the focus on the last, Tab goes
// to the first, and Shift+Tab from the first goes to the last. When the focus is on no stop, Tab
// picks the first and Shift+Tab the last.
void MoveFocus(HWND dialog, bool forward) {
    Window *d = Find(dialog);
    std::vector<HWND> stops = TabStops(dialog);
    if (!d || stops.empty())
        return;
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); i++)
        if (stops[i] == d->focus)
            at = i;
    size_t next;
    if (at == stops.size())
        next = forward ? 0 : stops.size() - 1;
    else
        next = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
    d->focus = stops[next];
    // Moving onto a push button makes it the default; onto anything else restores the
    // template's default.
    Window *c = Find(d->focus);
    d->defaultId = IsPushButton(c) ? c->id : d->templateDefaultId;
}

// A null or unknown handle is ignored, so modal windows without an owner need no special case.
void Disable(HWND h, int delta) {
    Window *w = Find(h);
    if (w)
        w->disabled += delta;
}

void Destroy(HWND h) {
    Window *w = Find(h);
    if (!w)
        return;
    // Only a dialog hears WM_DESTROY and WM_NCDESTROY, sent while its controls still exist so its
    // procedure can read them. The window is looked up again after them before anything is
    // removed.
    if (w->kind == Kind::Dialog) {
        Send(h, WM_DESTROY, 0, 0);
        Send(h, WM_NCDESTROY, 0, 0);
        if ((w = Find(h)) == nullptr)
            return;
    }
    // Controls go with their dialog, each with its window timers, before the dialog's own timers,
    // menu and record.
    for (HWND child : w->children) {
        KillWindowTimers(child);
        S().windows.erase((uintptr_t)child);
    }
    KillWindowTimers(h);
    if (w->sysMenu)
        S().menus.erase((uintptr_t)w->sysMenu);
    if (S().active == h)
        S().active = nullptr; // a window that goes says nothing more
    // Device contexts still open from BeginPaint on this window are dropped, so a later DrawIcon
    // on them fails.
    for (auto it = S().paintDcs.begin(); it != S().paintDcs.end();)
        it = it->second == h ? S().paintDcs.erase(it) : std::next(it);
    auto &z = S().zOrder;
    for (auto it = z.begin(); it != z.end();)
        it = *it == h ? z.erase(it) : std::next(it);
    S().windows.erase((uintptr_t)h);
}

// A window that no longer exists counts as ended, so a modal loop waiting on it stops.
bool DialogEnded(HWND h) {
    Window *w = Find(h);
    return !w || w->ended;
}

// Creation is done; WM_INITDIALOG, the owner disabled, shown, and the loop until EndDialog.
INT_PTR RunModal(HWND h, HWND owner, LPARAM param) {
    // WM_INITDIALOG gets the first tab stop in wParam. If the procedure returns non-zero the focus
    // goes there, as long as that control still exists.
    std::vector<HWND> stops = TabStops(h);
    HWND first = stops.empty() ? nullptr : stops[0];
    LRESULT setFocus = Send(h, WM_INITDIALOG, (WPARAM)first, param);
    Window *w = Find(h);
    if (w && setFocus && first && Find(first))
        w->focus = first;
    Disable(owner, +1);
    // EndDialog called during WM_INITDIALOG means the dialog is never shown and no loop runs; it
    // still goes through the result, re-enable and destroy steps below.
    if (w && !w->ended) {
        w->visible = true;
        Invalidate(h);
        Activate(h);
        RunMessageLoop([h] { return DialogEnded(h); });
    }
    w = Find(h);
    // A dialog that vanished without EndDialog gives -1. The owner is re-enabled before Destroy,
    // and the activation then passes to whatever window is now topmost and takes input.
    INT_PTR result = w && w->ended ? w->result : -1;
    Disable(owner, -1);
    Destroy(h);
    Activate(InputWindow());
    return result;
}

// ---- Input ----

// The window the keyboard talks to: the topmost open window.
HWND InputWindow() {
    // The first visible window from the top decides. If it is disabled because a modal window it
    // owns is open but hidden, the result is null rather than a lower window.
    const auto &z = S().zOrder;
    for (size_t i = z.size(); i-- > 0;) {
        Window *w = Find(z[i]);
        if (w && w->visible)
            return w->disabled ? nullptr : w->handle;
    }
    return nullptr;
}

void Answer(HWND box, int answer) {
    Window *w = Find(box);
    // Only message boxes take an answer, and the first answer sticks.
    if (w && w->kind == Kind::Box && !w->answered) {
        w->answered = true;
        w->answer = answer;
    }
}

void ClickButton(HWND dialog, HWND button) {
    SetFocusTo(dialog, button);
    Send(button, BM_CLICK, 0, 0);
}

// Enter presses the default push button, which is not always the focused one: after a click
// the focus is on the clicked button but the default stays where it was. Without a default it
// is the dialog's IDOK.
void DialogEnter(HWND h) {
    // Example: focus on Cancel after a click leaves the default on OK, so Enter still sends OK. A
    // default id naming a hidden or disabled control sends nothing; one naming no control is still
    // sent, with a null lParam.
    LRESULT def = Send(h, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) {
        HWND item = ItemOf(h, LOWORD(def));
        if (!item || ControlTakesInput(Find(item)))
            Send(h, WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED), (LPARAM)item);
        return;
    }
    // BN_CLICKED is 0, so IDOK alone makes the same wParam as MAKEWPARAM(IDOK, BN_CLICKED).
    Send(h, WM_COMMAND, IDOK, (LPARAM)ItemOf(h, IDOK));
}

void DialogKey(HWND h, Key key) {
    Window *d = Find(h);
    switch (key) {
    case Key::Tab:
    case Key::ShiftTab:
        MoveFocus(h, key == Key::Tab);
        break;
    case Key::Enter:
        DialogEnter(h);
        break;
    case Key::Space: {
        Window *focus = d ? Find(d->focus) : nullptr;
        // Space clicks only a focused push button that takes input; it does not move the default.
        if (IsPushButton(focus) && ControlTakesInput(focus))
            Send(h, WM_COMMAND, MAKEWPARAM(focus->id, BN_CLICKED), (LPARAM)focus->handle);
        break;
    }
    case Key::Escape:
        // Escape sends IDCANCEL even when the dialog has no such control; lParam is then null.
        Send(h, WM_COMMAND, IDCANCEL, (LPARAM)ItemOf(h, IDCANCEL));
        break;
    }
}

void DoKey(Key key) {
    HWND h = InputWindow();
    Window *w = Find(h);
    if (!w)
        return;
    // A box takes only Enter, Space and Escape; Tab and Shift+Tab do nothing to it.
    if (w->kind == Kind::Box) {
        if (key == Key::Enter || key == Key::Space || key == Key::Escape)
            Answer(h, IDOK); // an OK-only box answers OK to Escape as well
        return;
    }
    DialogKey(h, key);
}

// Runs action on the active dialog when the posted message is dispatched.
void OnActiveDialog(std::function<void(HWND)> action) {
    // The dialog is chosen when the task runs, not when it is posted. If no dialog takes input
    // then, the action is dropped.
    PostTask([action] {
        HWND h = ActiveDialog();
        if (h)
            action(h);
    });
}

WindowView ViewOf(const Window &w) {
    WindowView v{};
    v.handle = w.handle;
    v.isMessageBox = w.kind == Kind::Box;
    v.templateId = w.templateId;
    // A box shows boxCaption as its caption and its text as the body; a dialog's text is its
    // caption, and its body text is empty.
    v.caption = w.kind == Kind::Box ? w.boxCaption : w.text;
    v.text = w.kind == Kind::Box ? w.text : "";
    v.style = w.style;
    v.owner = w.owner;
    v.x = w.x;
    v.y = w.y;
    v.cx = w.cx;
    v.cy = w.cy;
    v.visible = w.visible;
    v.enabled = w.disabled == 0;
    v.minimized = w.iconic;
    v.active = S().active == w.handle;
    v.iconDrawn = w.iconDrawn;
    // The default button is flagged by matching the control that defaultId names; a default of 0
    // flags none.
    HWND defaultButton = w.defaultId ? ItemOf(w.handle, w.defaultId) : nullptr;
    for (HWND child : w.children) {
        Window *c = Find(child);
        if (!c)
            continue;
        v.controls.push_back(ControlView{child, c->id, c->className, c->text, c->style, c->x, c->y,
                                         c->cx, c->cy, c->iconId, child == w.focus,
                                         child == defaultButton});
    }
    return v;
}

} // namespace

// ---- Looking at the windows ----

std::vector<WindowView> TopLevelWindows() {
    std::vector<WindowView> views;
    for (HWND h : S().zOrder) {
        Window *w = Find(h);
        // Dialogs that have had EndDialog but are not yet destroyed are left out; message boxes
        // stay listed until destroyed, answered or not.
        if (w && !w->ended)
            views.push_back(ViewOf(*w));
    }
    return views;
}

HWND ActiveDialog() {
    const auto &z = S().zOrder;
    for (size_t i = z.size(); i-- > 0;) {
        Window *w = Find(z[i]);
        // Message boxes are passed over. When the dialog below one owns it, that dialog is
        // disabled and the result is null, as with any dialog that waits on a modal window.
        if (w && w->kind == Kind::Dialog && w->visible && !w->ended)
            return w->disabled ? nullptr : w->handle;
    }
    return nullptr;
}

HWND FindDialog(int templateId) {
    const auto &z = S().zOrder;
    for (size_t i = z.size(); i-- > 0;) {
        Window *w = Find(z[i]);
        // Returns the topmost match, hidden or disabled ones included; only ended dialogs are
        // skipped.
        if (w && w->kind == Kind::Dialog && w->templateId == templateId && !w->ended)
            return w->handle;
    }
    return nullptr;
}

bool DialogOpen(int templateId) {
    return FindDialog(templateId) != nullptr;
}

static Window *DialogOrActive(HWND dialog) {
    // A null dialog means the active one, which may itself be null.
    return Find(dialog ? dialog : ActiveDialog());
}

std::string ControlText(int controlId, HWND dialog) {
    Window *d = DialogOrActive(dialog);
    Window *c = d ? Find(ItemOf(d->handle, controlId)) : nullptr;
    return c ? c->text : "";
}

int FocusedControlId(HWND dialog) {
    Window *d = DialogOrActive(dialog);
    Window *c = d ? Find(d->focus) : nullptr;
    return c ? c->id : 0;
}

bool IsMinimized(HWND dialog) {
    Window *d = DialogOrActive(dialog);
    return d && d->iconic;
}

std::vector<MenuItemView> SystemMenuItems(HWND dialog) {
    std::vector<MenuItemView> items;
    Window *d = DialogOrActive(dialog);
    if (!d || d->kind != Kind::Dialog || !(d->style & WS_SYSMENU))
        return items;
    // Uses the menu that GetSystemMenu built, with anything AppendMenuA added, or else the default
    // list for the style. Restore is grayed unless the dialog is minimised, and Minimize is grayed
    // while it is.
    std::vector<MenuItem> menu =
        d->sysMenu ? S().menus[(uintptr_t)d->sysMenu] : DefaultSystemMenu(d->style);
    for (const MenuItem &m : menu) {
        bool grayed = (m.flags & (MF_GRAYED | MF_DISABLED)) != 0 ||
                      (m.id == SC_RESTORE && !d->iconic) || (m.id == SC_MINIMIZE && d->iconic);
        items.push_back(MenuItemView{m.id, m.text, (m.flags & MF_SEPARATOR) != 0, grayed});
    }
    return items;
}

bool MessageBoxOpen() {
    for (HWND h : S().zOrder) {
        Window *w = Find(h);
        if (w && w->kind == Kind::Box && !w->answered)
            return true;
    }
    return false;
}

MessageBoxRecord OpenMessageBox() {
    const auto &z = S().zOrder;
    // Reports the topmost unanswered box; with none open, an empty record with a zero style.
    for (size_t i = z.size(); i-- > 0;) {
        Window *w = Find(z[i]);
        if (w && w->kind == Kind::Box && !w->answered)
            return MessageBoxRecord{w->owner, w->text, w->boxCaption, (UINT)w->style};
    }
    return MessageBoxRecord{nullptr, "", "", 0};
}

const std::vector<IconDrawing> &IconDrawings() {
    return S().drawings;
}

void SetMinimizedClientSize(int width, int height) {
    S().minimizedWidth = width;
    S().minimizedHeight = height;
}

// ---- Acting as the user ----

void PressKey(Key key) {
    // The key is handled when the posted task is dispatched, against whichever window takes input
    // then.
    PostTask([key] { DoKey(key); });
}

void PressButton(int controlId) {
    OnActiveDialog([controlId](HWND h) {
        HWND button = ItemOf(h, controlId);
        Window *b = Find(button);
        // Clicking moves the focus to the button, then sends BM_CLICK; a hidden, disabled or
        // non-push button is left alone.
        if (IsPushButton(b) && ControlTakesInput(b))
            ClickButton(h, button);
    });
}

void SendCommand(int id) {
    // The high word is 0 (BN_CLICKED), and lParam is the control with that id, or null when there
    // is none.
    OnActiveDialog([id](HWND h) { Send(h, WM_COMMAND, (WPARAM)id, (LPARAM)ItemOf(h, id)); });
}

void CloseWindow() {
    ChooseSystemCommand(SC_CLOSE);
}

void ChooseSystemCommand(UINT id) {
    OnActiveDialog([id](HWND h) { Send(h, WM_SYSCOMMAND, id, 0); });
}

void ToggleMinimized() {
    OnActiveDialog([](HWND h) {
        Window *w = Find(h);
        // Restores a minimised dialog; otherwise minimises it only when its style has
        // WS_MINIMIZEBOX.
        if (w->iconic)
            Send(h, WM_SYSCOMMAND, SC_RESTORE, 0);
        else if (w->style & WS_MINIMIZEBOX)
            Send(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    });
}

void AnswerMessageBox(int answer) {
    // The box is chosen when the task runs: the topmost one still unanswered. With none open, the
    // answer is dropped.
    PostTask([answer] {
        const auto &z = S().zOrder;
        for (size_t i = z.size(); i-- > 0;) {
            Window *w = Find(z[i]);
            if (w && w->kind == Kind::Box && !w->answered) {
                Answer(w->handle, answer);
                return;
            }
        }
    });
}

void InvalidateWindow(HWND dialog) {
    Invalidate(dialog);
}

int ModalMessageBox(const MessageBoxRecord &box) {
    // A control given as owner resolves to its dialog, and that dialog is disabled while the box
    // is open. Unlike a dialog, the box is visible and active at once.
    HWND owner = TopLevelOf(box.owner);
    Window *w = NewWindow(Kind::Box);
    w->owner = owner;
    w->text = box.text;
    w->boxCaption = box.caption;
    w->style = box.style;
    w->visible = true;
    HWND h = w->handle;
    S().zOrder.push_back(h);
    Disable(owner, +1);
    Activate(h);
    RunMessageLoop([h] {
        Window *w = Find(h);
        return !w || w->answered;
    });
    w = Find(h);
    // A box destroyed without an answer gives IDOK.
    int answer = w && w->answered ? w->answer : IDOK;
    Disable(owner, -1);
    Destroy(h);
    Activate(InputWindow());
    return answer;
}

// ---- The session ----

void EndSession(bool logoff) {
    // Dialogs are collected first, because the sends may change the z-order. Every dialog is asked
    // even after one refuses. A procedure that handles WM_QUERYENDSESSION makes Send return 0
    // through DialogWindowProc, which counts as a refusal; only one that leaves it to the defaults
    // agrees. Example: with two dialogs and the second refusing, both get WM_ENDSESSION with FALSE
    // and the program keeps running.
    PostTask([logoff] {
        LPARAM reason = logoff ? (LPARAM)ENDSESSION_LOGOFF : 0;
        std::vector<HWND> dialogs;
        for (HWND h : S().zOrder)
            if (Find(h) && Find(h)->kind == Kind::Dialog)
                dialogs.push_back(h);
        bool agreed = true;
        for (HWND h : dialogs)
            if (Find(h) && !Send(h, WM_QUERYENDSESSION, 0, reason))
                agreed = false;
        for (HWND h : dialogs)
            if (Find(h))
                Send(h, WM_ENDSESSION, (WPARAM)agreed, reason);
        if (!agreed) {
            Note("the session goes on: a window would not let it end");
            return;
        }
        Note("the session has ended with the program still running: the system ends it");
        TerminateProcessNow(kEndedWithSession);
    });
}

// ---- Other processes ----

namespace {

// A window that waits for a modal one of its own hands the activation to that one.
void ActivateOrItsModal(const Window *w) {
    // The activation may go to null when the topmost window is hidden or disabled.
    Activate(w->disabled ? InputWindow() : w->handle);
}

// ShowWindow as the window system does it for a window of this process.
void ShowLocal(HWND h, int command) {
    Window *w = Find(h);
    if (!w)
        return;
    // Show and restore make the window visible and un-minimise it, which activates it; then it
    // hands the activation on to its open modal window, if it has one. Other show commands change
    // nothing.
    switch (command) {
    case SW_HIDE:
        w->visible = false;
        if (S().active == h)
            Activate(InputWindow());
        break;
    case SW_MINIMIZE:
        SetIconic(h, true);
        break;
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_RESTORE:
        w->visible = true;
        SetIconic(h, false);
        ActivateOrItsModal(w);
        break;
    default:
        break;
    }
}

void Foreground(HWND h) {
    // A control's handle brings its dialog forward.
    if (Window *w = Find(TopLevelOf(h)))
        ActivateOrItsModal(w);
}

std::string CaptionOf(HWND h) {
    Window *w = Find(h);
    return w ? w->text : "";
}

void Apply(const WindowRequest &request) {
    // Requests run from posted tasks, so the window may have gone by then; such a request is
    // dropped without a note.
    HWND h = (HWND)(uintptr_t)request.window;
    if (!Find(h))
        return;
    std::string who = " at the request of process " + std::to_string(request.from);
    if (request.kind == kShowWindowRequest) {
        bool wasIconic = Find(h)->iconic;
        ShowLocal(h, request.arg);
        // The note says "restored" only when the window was minimised before and is not after;
        // every other show command is noted as "shown".
        bool restored = wasIconic && Find(h) && !Find(h)->iconic;
        Note("window \"" + CaptionOf(h) + "\" " + (restored ? "restored" : "shown") + who);
    } else if (request.kind == kForegroundRequest) {
        Foreground(h);
        Note("window \"" + CaptionOf(h) + "\" brought to the front" + who);
    }
}

// A window of another process: not one of ours, and tagged with another process's number.
bool IsOtherProcess(HWND h) {
    int process = ProcessOfWindow((uint64_t)(uintptr_t)h);
    // A handle that is ours, carries no process number, or carries our own process id is treated
    // as local.
    return !Find(h) && process > 0 && process != (int)getpid();
}

} // namespace

bool ListenToOtherProcesses() {
    return OpenMailbox();
}

int OtherProcessesFd() {
    return MailboxFd();
}

bool PollOtherProcesses() {
    bool any = false;
    WindowRequest request;
    // Drains every waiting request, posting each to run later through Apply, and reports whether
    // there was any.
    while (TakeWindowRequest(&request)) {
        PostTask([request] { Apply(request); });
        any = true;
    }
    return any;
}

void ResetWindows() {
    S() = WindowSystem();
}

// Sends request to the window's own process; false when that process is not there to take it.
static bool SendToOtherProcess(HWND h, int32_t kind, int32_t arg) {
    // The request names the target window, what to do, its argument and our process id, so the
    // receiver's note can say who asked.
    WindowRequest request = {(uint64_t)(uintptr_t)h, kind, arg, (int32_t)getpid(), 0};
    return SendWindowRequest(request);
}

bool WindowExists(HWND h) {
    return Find(h) != nullptr;
}

LRESULT SendToWindow(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Send(h, msg, wParam, lParam);
}

} // namespace sim

// ---- The platform functions -----------------------------------------------------------------

using sim::Enter;
using sim::FailWith;
using sim::Finish;
using sim::H;
using sim::Ptr;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    int64_t r;
    if (Enter("GetModuleHandleA", {}, lpModuleName, &r))
        return FailWith<HMODULE>(r);
    // A named module gives the handle SystemModuleHandle finds, or 0 with ERROR_MOD_NOT_FOUND; a
    // null name gives this program's own module.
    if (lpModuleName) {
        uintptr_t system = sim::SystemModuleHandle(lpModuleName);
        if (!system)
            SetLastError(ERROR_MOD_NOT_FOUND);
        return (HMODULE)(uintptr_t)Finish((int64_t)system);
    }
    return (HMODULE)(uintptr_t)Finish(sim::kModuleHandle);
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    int64_t r;
    if (Enter("LoadStringA", {H(hInstance), uID, (uint64_t)(int64_t)cchBufferMax}, NULL, &r)) {
        // When Enter takes over the result, the buffer is still emptied, so the caller never reads
        // stale text.
        sim::CopyText("", lpBuffer, cchBufferMax);
        return (int)Finish(r);
    }
    const auto &strings = sim::ModuleResources().strings;
    auto it = strings.find((int)uID);
    // A null instance counts as this module. The copy truncates as CopyText does, and the result
    // is the number of characters copied.
    bool ours = !hInstance || (uintptr_t)hInstance == sim::kModuleHandle;
    if (!ours || it == strings.end()) {
        sim::CopyText("", lpBuffer, cchBufferMax);
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return (int)Finish(0);
    }
    return (int)Finish(sim::CopyText(it->second, lpBuffer, cchBufferMax));
}

// Icons have no pictures here: every ordinal of the module, and the system's own icons, give a
// handle that the terminal draws as the program's small picture.
static HICON LoadIconOrdinal(const char *function, HINSTANCE hInstance, const void *name) {
    int64_t r;
    // A string name becomes ordinal 0, which fails below with ERROR_RESOURCE_TYPE_NOT_FOUND.
    uintptr_t ordinal = IS_INTRESOURCE(name) ? (uintptr_t)name : 0;
    if (Enter(function, {H(hInstance), ordinal}, NULL, &r))
        return FailWith<HICON>(r);
    // Integer resources stay below 0x10000, so module icons kModuleIconBase+ordinal never reach
    // kSystemIconBase. The system range needs a null instance; for IDI_APPLICATION it gives
    // kSystemIconBase + 32512.
    if (ordinal && (uintptr_t)hInstance == sim::kModuleHandle)
        return (HICON)(uintptr_t)Finish(sim::kModuleIconBase + ordinal);
    if (!hInstance && ordinal >= sim::kFirstSystemIcon && ordinal <= sim::kLastSystemIcon)
        return (HICON)(uintptr_t)Finish(sim::kSystemIconBase + ordinal);
    SetLastError(ordinal ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return (HICON)(uintptr_t)Finish(0);
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    return LoadIconOrdinal("LoadIconA", hInstance, lpIconName);
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return LoadIconOrdinal("LoadIconW", hInstance, lpIconName);
}

void WINAPI InitCommonControls(void) {
    int64_t r;
    // Only recorded in the journal; there are no common controls to set up.
    Enter("InitCommonControls", {}, NULL, &r);
    Finish(0);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    int64_t r;
    uintptr_t ordinal = IS_INTRESOURCE(lpTemplateName) ? (uintptr_t)lpTemplateName : 0;
    // Only whether dwInitParam is non-zero is recorded, not its value.
    if (Enter("DialogBoxParamA",
              {H(hInstance), ordinal, H(hWndParent), Ptr(lpDialogFunc), dwInitParam ? 1u : 0u},
              NULL, &r))
        return (INT_PTR)Finish(r);
    const sim::DialogTemplate *t = sim::FindTemplate(hInstance, lpTemplateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return (INT_PTR)Finish(-1);
    }
    if (hWndParent && !sim::Find(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return (INT_PTR)Finish(-1);
    }
    // A control given as parent resolves to its dialog, which becomes the owner and stays disabled
    // until the modal loop ends. The call returns only then, with EndDialog's result or -1.
    HWND owner = sim::TopLevelOf(hWndParent);
    HWND h = sim::CreateDialogWindow(*t, owner, lpDialogFunc);
    return (INT_PTR)Finish(sim::RunModal(h, owner, dwInitParam));
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    int64_t r;
    if (Enter("EndDialog", {H(hDlg), (uint64_t)(int64_t)nResult}, NULL, &r))
        return FailWith<BOOL>(r);
    sim::Window *w = sim::Find(hDlg);
    if (!w || w->kind != sim::Kind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return (BOOL)Finish(FALSE);
    }
    // Marks the dialog and hides it at once. RunModal's loop then sees the end and destroys it, so
    // a procedure can call this from any message, WM_INITDIALOG included.
    w->ended = true;
    w->result = nResult;
    w->visible = false;
    return (BOOL)Finish(TRUE);
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    int64_t r;
    if (Enter("GetDlgItem", {H(hDlg), (uint64_t)(int64_t)nIDDlgItem}, NULL, &r))
        return FailWith<HWND>(r);
    if (!sim::Find(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return (HWND)(uintptr_t)Finish(0);
    }
    // An unknown dialog and a missing control set different errors; both give a null handle.
    HWND item = sim::ItemOf(hDlg, nIDDlgItem);
    if (!item)
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return (HWND)(uintptr_t)Finish(H(item));
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    int64_t r;
    if (Enter("GetDlgCtrlID", {H(hWnd)}, NULL, &r))
        return (int)Finish(r);
    sim::Window *w = sim::Find(hWnd);
    // Dialogs and message boxes have no control id and fail like unknown handles.
    if (!w || w->kind != sim::Kind::Control) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return (int)Finish(0);
    }
    return (int)Finish(w->id);
}

BOOL WINAPI IsWindow(HWND hWnd) {
    int64_t r;
    if (Enter("IsWindow", {H(hWnd)}, NULL, &r))
        return (BOOL)Finish(r);
    return (BOOL)Finish(sim::Find(hWnd) != nullptr);
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    int64_t r;
    if (Enter("GetWindowTextA", {H(hWnd), (uint64_t)(int64_t)nMaxCount}, NULL, &r)) {
        sim::CopyText("", lpString, nMaxCount);
        return (int)Finish(r);
    }
    if (!sim::Find(hWnd)) {
        sim::CopyText("", lpString, nMaxCount);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return (int)Finish(0);
    }
    // A null buffer or non-positive count returns 0 without setting an error. Otherwise the text
    // comes through WM_GETTEXT, so the window's own procedure is asked.
    if (!lpString || nMaxCount <= 0)
        return (int)Finish(0);
    return (int)Finish(sim::Send(hWnd, WM_GETTEXT, (WPARAM)nMaxCount, (LPARAM)lpString));
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    int64_t r;
    if (Enter("SetWindowTextA", {H(hWnd)}, lpString, &r))
        return FailWith<BOOL>(r);
    if (!sim::Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return (BOOL)Finish(FALSE);
    }
    // Goes through WM_SETTEXT, where a null string leaves the window's text empty.
    sim::Send(hWnd, WM_SETTEXT, 0, (LPARAM)lpString);
    return (BOOL)Finish(TRUE);
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    int64_t r;
    if (Enter("SendMessageA", {H(hWnd), Msg, (uint64_t)wParam, (uint64_t)lParam}, NULL, &r))
        return (LRESULT)Finish(r);
    return (LRESULT)Finish(sim::Send(hWnd, Msg, wParam, lParam));
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    int64_t r;
    if (Enter("PostMessageA", {H(hWnd), Msg, (uint64_t)wParam, (uint64_t)lParam}, NULL, &r))
        return FailWith<BOOL>(r);
    if (!sim::Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return (BOOL)Finish(FALSE);
    }
    // The message is not queued as a MSG but as a task that sends it when dispatched. Send looks
    // the window up again then, so a window destroyed meanwhile just gets nothing.
    sim::PostTask([hWnd, Msg, wParam, lParam] { sim::Send(hWnd, Msg, wParam, lParam); });
    return (BOOL)Finish(TRUE);
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    int64_t r;
    if (Enter("DefWindowProcA", {H(hWnd), Msg, (uint64_t)wParam, (uint64_t)lParam}, NULL, &r))
        return (LRESULT)Finish(r);
    // Uses the plain window defaults even for a dialog; the dialog handling of WM_CLOSE and
    // DM_GETDEFID is not applied here.
    return (LRESULT)Finish(sim::DefaultWindowProc(hWnd, Msg, wParam, lParam));
}

BOOL WINAPI IsIconic(HWND hWnd) {
    int64_t r;
    if (Enter("IsIconic", {H(hWnd)}, NULL, &r))
        return (BOOL)Finish(r);
    sim::Window *w = sim::Find(hWnd);
    return (BOOL)Finish(w && w->iconic);
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    int64_t r;
    if (Enter("GetClientRect", {H(hWnd), Ptr(lpRect)}, NULL, &r))
        return FailWith<BOOL>(r);
    sim::Window *w = sim::Find(hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return (BOOL)Finish(FALSE);
    }
    lpRect->left = lpRect->top = 0;
    // A minimised window reports the size set by SetMinimizedClientSize (36 by 36 by default).
    // Otherwise dialog units become pixels: a 212 by 120 dialog gives 212*6/4 = 318 by 120*13/8 =
    // 195.
    if (w->iconic) {
        lpRect->right = sim::S().minimizedWidth;
        lpRect->bottom = sim::S().minimizedHeight;
    } else {
        lpRect->right = sim::MulDivRounded(w->cx, sim::kBaseUnitX, 4);
        lpRect->bottom = sim::MulDivRounded(w->cy, sim::kBaseUnitY, 8);
    }
    return (BOOL)Finish(TRUE);
}

int WINAPI GetSystemMetrics(int nIndex) {
    int64_t r;
    if (Enter("GetSystemMetrics", {(uint64_t)(int64_t)nIndex}, NULL, &r))
        return (int)Finish(r);
    switch (nIndex) {
    case SM_CXSCREEN:
        return (int)Finish(sim::kScreenWidth);
    case SM_CYSCREEN:
        return (int)Finish(sim::kScreenHeight);
    case SM_CXICON:
    case SM_CYICON:
        return (int)Finish(sim::kIconSize);
    case SM_CXSMICON:
    case SM_CYSMICON:
        return (int)Finish(sim::kSmallIconSize);
    // Any metric not listed reads as 0.
    default:
        return (int)Finish(0);
    }
}

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
    int64_t r;
    if (Enter("GetSystemMenu", {H(hWnd), (uint64_t)bRevert}, NULL, &r))
        return FailWith<HMENU>(r);
    sim::Window *w = sim::Find(hWnd);
    // Controls and windows without WS_SYSMENU fail. The error tells an unknown handle apart from a
    // window that has no system menu.
    if (!w || w->kind == sim::Kind::Control || !(w->style & WS_SYSMENU)) {
        SetLastError(w ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE);
        return (HMENU)(uintptr_t)Finish(0);
    }
    // Reverting restores the default items in a menu already handed out and returns null, creating
    // no menu when there was none.
    if (bRevert) {
        if (w->sysMenu)
            sim::S().menus[(uintptr_t)w->sysMenu] = sim::DefaultSystemMenu(w->style);
        return (HMENU)(uintptr_t)Finish(0);
    }
    return (HMENU)(uintptr_t)Finish(H(sim::SystemMenuOf(w)));
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    int64_t r;
    bool separator = (uFlags & MF_SEPARATOR) != 0;
    if (Enter("AppendMenuA", {H(hMenu), uFlags, (uint64_t)uIDNewItem}, separator ? NULL : lpNewItem,
              &r))
        return FailWith<BOOL>(r);
    auto it = sim::S().menus.find((uintptr_t)hMenu);
    if (it == sim::S().menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return (BOOL)Finish(FALSE);
    }
    if (!separator && !lpNewItem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (BOOL)Finish(FALSE);
    }
    // A separator is stored with id 0 and empty text whatever the caller passed; its text is also
    // left out of the journal above.
    it->second.push_back(
        sim::MenuItem{uFlags, separator ? 0 : uIDNewItem, separator ? "" : std::string(lpNewItem)});
    return (BOOL)Finish(TRUE);
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    int64_t r;
    if (Enter("BeginPaint", {H(hWnd), Ptr(lpPaint)}, NULL, &r))
        return FailWith<HDC>(r);
    sim::Window *w = sim::Find(hWnd);
    if (!w || !lpPaint) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return (HDC)(uintptr_t)Finish(0);
    }
    // Every call hands out a new device context that belongs to this window until EndPaint or
    // Destroy. Painting clears invalid and iconDrawn, so only a DrawIcon after this marks the icon
    // drawn.
    HDC dc = (HDC)sim::S().nextDc;
    sim::S().nextDc += 2;
    sim::S().paintDcs[(uintptr_t)dc] = hWnd;
    memset(lpPaint, 0, sizeof *lpPaint);
    lpPaint->hdc = dc;
    lpPaint->fErase = TRUE;
    w->invalid = false;
    w->iconDrawn = false;
    return (HDC)(uintptr_t)Finish(H(dc));
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint) {
    int64_t r;
    if (Enter("EndPaint", {H(hWnd), lpPaint ? H(lpPaint->hdc) : 0}, NULL, &r))
        return FailWith<BOOL>(r);
    // The context is released only when it belongs to this window; the call returns TRUE either
    // way.
    if (lpPaint) {
        auto it = sim::S().paintDcs.find((uintptr_t)lpPaint->hdc);
        if (it != sim::S().paintDcs.end() && it->second == hWnd)
            sim::S().paintDcs.erase(it);
    }
    return (BOOL)Finish(TRUE);
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    int64_t r;
    if (Enter("DrawIcon", {H(hDC), (uint64_t)(int64_t)X, (uint64_t)(int64_t)Y, H(hIcon)}, NULL, &r))
        return FailWith<BOOL>(r);
    // Only a context from BeginPaint that is still open can draw. Each drawing is kept in order
    // for IconDrawings and marks its window's icon as drawn.
    auto it = sim::S().paintDcs.find((uintptr_t)hDC);
    if (it == sim::S().paintDcs.end() || !hIcon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return (BOOL)Finish(FALSE);
    }
    sim::S().drawings.push_back(sim::IconDrawing{it->second, X, Y, hIcon});
    if (sim::Window *w = sim::Find(it->second))
        w->iconDrawn = true;
    return (BOOL)Finish(TRUE);
}

BOOL WINAPI ShowWindowAsync(HWND hWnd, int nCmdShow) {
    int64_t r;
    if (Enter("ShowWindowAsync", {H(hWnd), (uint64_t)(int64_t)nCmdShow}, NULL, &r))
        return FailWith<BOOL>(r);
    // Another process's window gets a request; if that cannot be sent, the call falls through to
    // the invalid-handle error. Our own window changes only when the posted task runs, after this
    // returns TRUE.
    if (sim::IsOtherProcess(hWnd)) {
        if (sim::SendToOtherProcess(hWnd, sim::kShowWindowRequest, nCmdShow))
            return (BOOL)Finish(TRUE);
    } else if (sim::Find(hWnd)) {
        sim::PostTask([hWnd, nCmdShow] { sim::ShowLocal(hWnd, nCmdShow); });
        return (BOOL)Finish(TRUE);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return (BOOL)Finish(FALSE);
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    int64_t r;
    if (Enter("SetForegroundWindow", {H(hWnd)}, NULL, &r))
        return FailWith<BOOL>(r);
    // The result for another process's window is whether the request got there. An unknown local
    // handle gives FALSE without setting an error.
    if (sim::IsOtherProcess(hWnd))
        return (BOOL)Finish(sim::SendToOtherProcess(hWnd, sim::kForegroundRequest, 0));
    if (!sim::Find(hWnd))
        return (BOOL)Finish(FALSE);
    sim::Foreground(hWnd);
    return (BOOL)Finish(TRUE);
}
