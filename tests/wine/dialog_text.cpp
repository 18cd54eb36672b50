// dialog-text.exe, a console tool of the Wine tests: prints the texts of a dialog's controls as
// the window system holds them, so that a test reads what the window shows rather than guessing
// from a picture.
//
//     dialog-text.exe TITLE ID... [window] [widths]
//
// Finds the top-level window whose title is TITLE and which has a control of the first ID (a
// message box with the same title has none), and prints each control's text on a line of its
// own; "window" prints the window's state instead: "minimised" or "restored", then "in front" or
// "behind"; "widths" prints, for each control named before it, how wide its text is in its own
// font and how wide the control is, in pixels ("312 360"): whether the window cuts the text.
// Exit code 0; 1 when no such window exists; 2 on wrong arguments.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum : int { kTextSize = 1024 };

struct Search {
    const char *title;
    int firstId;
    HWND found;
};

static BOOL CALLBACK ConsiderWindow(HWND window, LPARAM param) {
    Search *search = reinterpret_cast<Search *>(param);
    char title[kTextSize];
    if (GetWindowTextA(window, title, sizeof title) == 0 || strcmp(title, search->title) != 0)
        return TRUE;
    if (!GetDlgItem(window, search->firstId))
        return TRUE;
    search->found = window;
    return FALSE;
}

// The width of a control's text as the control draws it (its font, one line), then its own.
static void PrintWidths(HWND control) {
    char text[kTextSize] = "";
    GetWindowTextA(control, text, sizeof text);
    HDC dc = GetDC(control);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : NULL;
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &extent);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(control, dc);
    RECT client = {0, 0, 0, 0};
    GetClientRect(control, &client);
    printf("%ld %ld\n", (long)extent.cx, (long)client.right);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: dialog-text TITLE ID...\n");
        return 2;
    }
    Search search = {argv[1], atoi(argv[2]), NULL};
    EnumWindows(ConsiderWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        fprintf(stderr, "dialog-text: no window \"%s\" with a control %d\n", argv[1],
                search.firstId);
        return 1;
    }
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "window") == 0) {
            printf("%s, %s\n", IsIconic(search.found) ? "minimised" : "restored",
                   GetForegroundWindow() == search.found ? "in front" : "behind");
            continue;
        }
        if (strcmp(argv[i], "widths") == 0) {
            for (int j = 2; j < i; j++)
                if (strcmp(argv[j], "window") != 0)
                    PrintWidths(GetDlgItem(search.found, atoi(argv[j])));
            continue;
        }
        char text[kTextSize] = "";
        GetDlgItemTextA(search.found, atoi(argv[i]), text, sizeof text);
        printf("%s\n", text);
    }
    return 0;
}
