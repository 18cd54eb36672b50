// The dialog framework over Win32: the message-map search, the dialog procedure that hands
// each message to its dialog object, the objects kept for window and menu handles, and the
// application object with its entry.
#include "platform/afx.h"

namespace {

CWinApp *currentApp = nullptr;
HINSTANCE resourceHandle = nullptr;

// Dialogs while they run, innermost first; objects made for other handles, kept for good.
CDialog *runningDialogs = nullptr;
CWnd windowObjects[kAfxKeptObjects];
int windowObjectCount = 0;
CMenu menuObjects[kAfxKeptObjects];
int menuObjectCount = 0;

// The message being handled, for Default(); handlers nest when a box or dialog runs a loop.
struct CurrentMessage {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
CurrentMessage current = {nullptr, 0, 0, 0};
MSG currentMsg;

void StartRunning(CDialog *dialog) {
    dialog->m_pNextRunning = runningDialogs;
    runningDialogs = dialog;
}

void StopRunning(CDialog *dialog) {
    for (CDialog **link = &runningDialogs; *link; link = &(*link)->m_pNextRunning) {
        if (*link == dialog) {
            *link = dialog->m_pNextRunning;
            dialog->m_pNextRunning = nullptr;
            return;
        }
    }
}

CDialog *RunningDialog(HWND hWnd) {
    CDialog *dialog = runningDialogs;
    while (dialog && dialog->m_hWnd != hWnd)
        dialog = dialog->m_pNextRunning;
    return dialog;
}

// The object kept in table for handle, made on first use; null once the table is full.
template <typename Object, typename Handle>
Object *KeptObject(Object (&table)[kAfxKeptObjects], int *count, Handle Object::*handleField,
                   Handle handle) {
    for (int i = 0; i < *count; i++)
        if (table[i].*handleField == handle)
            return &table[i];
    if (*count == kAfxKeptObjects)
        return nullptr;
    Object *object = &table[(*count)++];
    object->*handleField = handle;
    return object;
}

const AFX_MSGMAP_ENTRY *FindEntry(const AFX_MSGMAP *map, UINT message, UINT code, UINT id) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY *e = map->lpEntries; e && e->pfn; e++) {
            if (e->nMessage != message)
                continue;
            if (message != WM_COMMAND || (e->nCode == code && id >= e->nID && id <= e->nLastID))
                return e;
        }
    }
    return nullptr;
}

// Hands every message of a dialog to its object; the object is known from WM_INITDIALOG on.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        CDialog *dialog = reinterpret_cast<CDialog *>(lParam);
        dialog->m_hWnd = hWnd;
        StopRunning(dialog); // a dialog run again from inside its own run is linked once
        StartRunning(dialog);
        return dialog->OnInitDialog();
    }
    CDialog *dialog = RunningDialog(hWnd);
    if (!dialog)
        return FALSE;
    LRESULT result = 0;
    if (!dialog->HandleMessage(message, wParam, lParam, &result))
        return FALSE;
    // A dialog procedure returns these results itself; for the rest it says "handled".
    if (message == WM_QUERYDRAGICON)
        return (INT_PTR)result;
    // The dialog manager's own handling of activation (the focus it gives back) still follows.
    if (message == WM_ACTIVATE)
        return FALSE;
    return TRUE;
}

} // namespace

// ---- Message maps ----

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY none[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &none[0]};
    return &map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

bool CCmdTarget::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    const AFX_MSGMAP_ENTRY *entry = FindEntry(GetMessageMap(), message, code, id);
    if (!entry)
        return false;
    *result = entry->pfn(this, wParam, lParam);
    return true;
}

// ---- CString ----

BOOL CString::LoadString(UINT nID) {
    int length = ::LoadStringA(AfxFindResourceHandle(MAKEINTRESOURCEA((nID >> 4) + 1), RT_STRING),
                               nID, text_, (int)sizeof text_);
    if (length <= 0) {
        text_[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

// ---- CMenu ----

CMenu *CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu)
        return nullptr;
    return KeptObject(menuObjects, &menuObjectCount, &CMenu::m_hMenu, hMenu);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

// ---- CWnd ----

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd *CWnd::FromHandle(HWND hWnd) {
    if (!hWnd)
        return nullptr;
    if (CDialog *running = RunningDialog(hWnd))
        return running;
    return KeptObject(windowObjects, &windowObjectCount, &CWnd::m_hWnd, hWnd);
}

CWnd *CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::SetWindowText(LPCSTR lpszString) {
    ::SetWindowTextA(m_hWnd, lpszString);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    if (!lpszCaption && currentApp)
        lpszCaption = currentApp->m_pszAppName;
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

CMenu *CWnd::GetSystemMenu(BOOL bRevert) const {
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return (HICON)SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, (LPARAM)hIcon);
}

bool CWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    CurrentMessage saved = current;
    current = CurrentMessage{m_hWnd, message, wParam, lParam};
    bool handled = DispatchMessageMap(message, wParam, lParam, result);
    // Commands nobody in the dialog takes go on to the application, as menus' commands do.
    if (!handled && message == WM_COMMAND && currentApp)
        handled = currentApp->DispatchMessageMap(message, wParam, lParam, result);
    current = saved;
    return handled;
}

LRESULT CWnd::Default() {
    if (current.hWnd != m_hWnd || !m_hWnd)
        return 0;
    return ::DefWindowProcA(m_hWnd, current.message, current.wParam, current.lParam);
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

void CWnd::OnPaint() {
    Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return (HCURSOR)Default();
}

const MSG *CWnd::GetCurrentMessage() {
    currentMsg = MSG();
    currentMsg.hwnd = current.hWnd;
    currentMsg.message = current.message;
    currentMsg.wParam = current.wParam;
    currentMsg.lParam = current.lParam;
    return &currentMsg;
}

// ---- CDialog ----

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    StopRunning(this);
}

INT_PTR CDialog::DoModal() {
    // Without a parent a dialog is owned by the main window, when that is another one.
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    CWnd *mainWnd = AfxGetMainWnd();
    if (!owner && mainWnd && mainWnd != this)
        owner = mainWnd->m_hWnd;
    LPCSTR name = MAKEINTRESOURCEA(m_nIDTemplate);
    INT_PTR result = ::DialogBoxParamA(AfxFindResourceHandle(name, RT_DIALOG), name, owner,
                                       AfxDlgProc, reinterpret_cast<LPARAM>(this));
    StopRunning(this);
    m_hWnd = nullptr;
    return result;
}

BOOL CDialog::OnInitDialog() {
    return TRUE; // the dialog manager puts the focus on the first control
}

void CDialog::EndDialog(int nResult) {
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// ---- CPaintDC ----

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(pWnd->m_hWnd) {
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

// ---- CWinApp ----

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) {
    currentApp = this;
}

CWinApp::~CWinApp() {
    if (currentApp == this)
        currentApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIconW(AfxFindResourceHandle(MAKEINTRESOURCEA(nIDResource), RT_GROUP_ICON),
                       MAKEINTRESOURCEW(nIDResource));
}

void CWinApp::OnHelp() {}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
    m_pszRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
}

// ---- Globals and the entry ----

CWinApp *AfxGetApp() {
    return currentApp;
}

CWnd *AfxGetMainWnd() {
    return currentApp ? currentApp->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
    if (currentApp && currentApp->m_hInstance)
        return currentApp->m_hInstance;
    return AfxGetResourceHandle();
}

HINSTANCE AfxGetResourceHandle() {
    if (!resourceHandle)
        resourceHandle = ::GetModuleHandleA(nullptr);
    return resourceHandle;
}

HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR) {
    return AfxGetResourceHandle();
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow) {
    CWinApp *app = AfxGetApp();
    if (!app)
        return -1;
    app->m_hInstance = hInstance ? hInstance : AfxGetResourceHandle();
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;
    resourceHandle = app->m_hInstance;
    // A dialog program does all its work in InitInstance: no message loop of the framework's.
    app->InitInstance();
    return app->ExitInstance();
}
