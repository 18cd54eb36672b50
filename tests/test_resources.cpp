// The resource script: the program's dialogs and string as the simulated module reads them,
// checked against the values the resources must have, and the reader on scripts of its own.
#include "app/resource.h"
#include "platform/sim/win32/user32_resources.h"

#include <gtest/gtest.h>

namespace {

// One control as the test expects it. textId is the resource number a control shows instead of
// text, and -1 where it has none. There is no extended style here, because ExpectControls requires
// every control's exStyle to be zero.
struct ExpectedControl {
    int id;
    const char *className;
    const char *text;
    int textId;
    DWORD style;
    int x, y, cx, cy;
};

// Compares the controls in resource order, index by index. A wrong count ends the helper before
// any indexing. Every other mismatch is reported and checking goes on, each message naming the
// index; a style mismatch also prints the actual style in hex.
void ExpectControls(const sim::DialogTemplate &d, const std::vector<ExpectedControl> &expected) {
    ASSERT_EQ(d.controls.size(), expected.size()) << "dialog " << d.id;
    for (size_t i = 0; i < expected.size(); i++) {
        const sim::ControlTemplate &c = d.controls[i];
        const ExpectedControl &e = expected[i];
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_EQ(c.className, e.className) << i;
        EXPECT_EQ(c.text, e.text) << i;
        EXPECT_EQ(c.textId, e.textId) << i;
        EXPECT_EQ(c.style, e.style) << std::hex << i << " " << c.style;
        EXPECT_EQ(c.exStyle, 0u) << i;
        // Position and size are compared as one vector, so a single failure shows all four numbers
        // at once.
        EXPECT_EQ(std::vector<int>({c.x, c.y, c.cx, c.cy}),
                  std::vector<int>({e.x, e.y, e.cx, e.cy}))
            << i;
    }
}

// The frame is in dialog units, and DS_CENTER is ORed onto the stated style bits before comparing.
TEST(ModuleResourcesTest, MainDialogIsDialog102AsDesigned) {
    const sim::ResourceScript &r = sim::ModuleResources();
    ASSERT_EQ(r.dialogs.count(102), 1u);
    const sim::DialogTemplate &d = r.dialogs.at(102);
    EXPECT_EQ(std::vector<int>({d.x, d.y, d.cx, d.cy}), std::vector<int>({0, 0, 254, 111}));
    EXPECT_EQ(d.style, 0x90CA00C8u | DS_CENTER);
    EXPECT_EQ(d.exStyle, 0x40000u);
    EXPECT_EQ(d.caption, "Ringward");
    EXPECT_EQ(d.fontSize, 8);
    EXPECT_EQ(d.fontName, "MS Shell Dlg");
    // The status line: read-only, cut rather than wrapped, and a caller's "&" is no mnemonic.
    const DWORD statusStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    // The four status lines are stacked 10 units apart (y 66, 76, 86, 96), each 8 high. Each
    // starts at x 7 and is 240 wide, so it ends at 247, inside the dialog's width of 254.
    ExpectControls(d, {
                          {1000, "Button", "Start screening calls", -1, 0x50010000, 90, 17, 73, 16},
                          {1001, "Button", "Exit", -1, 0x50010000, 128, 43, 50, 16},
                          {IDC_STATUS1, "Static", "", -1, statusStyle, 7, 66, 240, 8},
                          {IDC_STATUS2, "Static", "", -1, statusStyle, 7, 76, 240, 8},
                          {IDC_STATUS3, "Static", "", -1, statusStyle, 7, 86, 240, 8},
                          {IDC_STATUS4, "Static", "", -1, statusStyle, 7, 96, 240, 8},
                      });
}

// The second static line's text is read from the module rather than fixed here. So the test checks
// only that it is not empty and then feeds it back as the expected text. The count assertion just
// before guards the index 2.
TEST(ModuleResourcesTest, AboutBoxIsDialog100AsDesigned) {
    const sim::ResourceScript &r = sim::ModuleResources();
    ASSERT_EQ(r.dialogs.count(100), 1u);
    const sim::DialogTemplate &d = r.dialogs.at(100);
    EXPECT_EQ(std::vector<int>({d.x, d.y, d.cx, d.cy}), std::vector<int>({0, 0, 235, 55}));
    EXPECT_EQ(d.style, 0x80C800C8u);
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.caption, "About Quorvel");
    EXPECT_EQ(d.fontSize, 8);
    EXPECT_EQ(d.fontName, "MS Shell Dlg");
    ASSERT_EQ(d.controls.size(), 4u);
    const std::string secondLine = d.controls[2].text;
    EXPECT_FALSE(secondLine.empty());
    ExpectControls(
        d, {
               {-1, "Static", "", 128, WS_CHILD | WS_VISIBLE | SS_ICON, 11, 17, 20, 20},
               {-1, "Static", "Quorvel Version 1.0", -1,
                WS_CHILD | WS_VISIBLE | SS_NOPREFIX | WS_GROUP, 40, 10, 119, 8},
               {-1, "Static", secondLine.c_str(), -1, WS_CHILD | WS_VISIBLE | WS_GROUP, 40, 25, 119,
                8},
               {IDOK, "Button", "OK", -1,
                WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 178, 7, 50, 16},
           });
}

// The header's numbers must match the resources read above. 128, the icon id, is also the textId
// of the About box's icon control.
TEST(ModuleResourcesTest, StringOfTheAboutEntry) {
    const sim::ResourceScript &r = sim::ModuleResources();
    ASSERT_EQ(r.strings.count(101), 1u);
    EXPECT_EQ(r.strings.at(101), "&About Quorvel...");
    EXPECT_EQ(IDS_ABOUTBOX, 101);
    EXPECT_EQ(IDD_QUORVEL_DIALOG, 102);
    EXPECT_EQ(IDD_ABOUTBOX, 100);
    EXPECT_EQ(IDR_MAINFRAME, 128);
}

// ---- The reader on scripts of its own ----

sim::ResourceScript Parse(const std::string &script, const std::string &header = "") {
    // A failed parse fails the calling test with the reader's message, but Parse still returns
    // out, so later checks run on whatever it holds.
    sim::ResourceScript out;
    std::string error;
    EXPECT_TRUE(sim::ParseResourceScript(script, header, &out, &error)) << error;
    return out;
}

// Parses without a header, so any symbolic name in the script has no definition and is reported as
// unknown.
std::string ParseError(const std::string &script) {
    sim::ResourceScript out;
    std::string error;
    EXPECT_FALSE(sim::ParseResourceScript(script, "", &out, &error));
    return error;
}

// Worked through the expectations: NOT WS_TABSTOP leaves PUSHBUTTON with WS_CHILD | WS_VISIBLE |
// BS_PUSHBUTTON. NOT WS_GROUP removes LTEXT's group bit while SS_NOPREFIX is added. CONTROL's
// class "button" comes back as "Button". CTEXT's style 0 adds nothing to its defaults, and its
// last number becomes the extended style.
TEST(ResourceScriptTest, StylesCombineDefaultsExplicitBitsAndNot) {
    sim::ResourceScript r = Parse("1 DIALOG 1, 2, 30, 40\n"
                                  "BEGIN\n"
                                  "  PUSHBUTTON \"A\", 10, 1, 1, 5, 5, NOT WS_TABSTOP\n"
                                  "  LTEXT \"B\", 11, 1, 1, 5, 5, SS_NOPREFIX | NOT WS_GROUP\n"
                                  "  CONTROL \"C\", 12, \"button\", BS_DEFPUSHBUTTON, 1, 1, 5, 5\n"
                                  "  CTEXT \"D\", 13, 1, 1, 5, 5, 0, WS_EX_TOPMOST\n"
                                  "END\n");
    const sim::DialogTemplate &d = r.dialogs.at(1);
    EXPECT_EQ(d.style, (DWORD)(WS_POPUP | WS_BORDER | WS_SYSMENU)); // no STYLE: the default
    ASSERT_EQ(d.controls.size(), 4u);
    EXPECT_EQ(d.controls[0].style, (DWORD)(WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON));
    EXPECT_EQ(d.controls[1].style, (DWORD)(WS_CHILD | WS_VISIBLE | SS_NOPREFIX));
    EXPECT_EQ(d.controls[2].style, (DWORD)(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON));
    EXPECT_EQ(d.controls[2].className, "Button");
    EXPECT_EQ(d.controls[3].style, (DWORD)(WS_CHILD | WS_VISIBLE | SS_CENTER | WS_GROUP));
    EXPECT_EQ(d.controls[3].exStyle, (DWORD)WS_EX_TOPMOST);
}

// CAPTION adds WS_CAPTION and FONT adds DS_SETFONT to the STYLE given. The weight, italic and
// charset numbers after the font name are accepted without error.
TEST(ResourceScriptTest, CaptionAndFontBringTheirStyleBits) {
    sim::ResourceScript r = Parse("7 DIALOGEX 0, 0, 10, 10\nSTYLE WS_POPUP\nCAPTION \"T\"\n"
                                  "FONT 9, \"Tahoma\", 400, 0, 0x1\nBEGIN\nEND\n");
    EXPECT_EQ(r.dialogs.at(7).style, (DWORD)(WS_POPUP | WS_CAPTION | DS_SETFONT));
    EXPECT_EQ(r.dialogs.at(7).fontSize, 9);
    EXPECT_EQ(r.dialogs.at(7).fontName, "Tahoma");
}

// IDD_X is defined before IDD_BASE, yet resolves to 0x10 + 2 = 0x12, so names are expanded when
// used, not when defined. NOT_DEFINED is never defined, so the #else branch gives IDS_Y 2. In the
// string, doubled quotes become one quote, \n becomes a newline, and // inside quotes stays text.
// 010 reads as decimal 10, not octal 8.
TEST(ResourceScriptTest, HeaderDefinesConditionsCommentsAndStrings) {
    const std::string header = "#ifndef H\n#define H\n#define IDD_X (IDD_BASE + 2)\n"
                               "#define IDD_BASE 0x10\n#ifdef NOT_DEFINED\n#define IDS_Y 1\n"
                               "#else\n#define IDS_Y 2\n#endif\n#endif\n";
    sim::ResourceScript r = Parse("/* a comment\n over lines */ #include \"x.h\"\n"
                                  "LANGUAGE 9, 1\n"
                                  "IDD_X DIALOG MOVEABLE PURE 0, 0, 1, 1 // trailing\n"
                                  "BEGIN END\n"
                                  "STRINGTABLE\nBEGIN\n"
                                  "  IDS_Y, \"say \"\"hi\"\"\\n // not a comment\"\n"
                                  "  010 \"decimal\"\n"
                                  "END\n",
                                  header);
    EXPECT_EQ(r.dialogs.count(0x12), 1u);
    EXPECT_EQ(r.strings.at(2), "say \"hi\"\n // not a comment");
    EXPECT_EQ(r.strings.at(10), "decimal");
}

// Only the icon's number is kept. The type-24 resource and the VERSIONINFO block with its nested
// BEGIN/END are skipped, and a STRINGTABLE written on one line still parses after them.
TEST(ResourceScriptTest, OtherResourcesArePassedOverAndIconsNoted) {
    sim::ResourceScript r = Parse("128 ICON \"res\\\\app.ico\"\n"
                                  "1 24 \"app.manifest\"\n"
                                  "1 VERSIONINFO\n FILEVERSION 1,0,0,1\nBEGIN\n BLOCK \"x\"\n"
                                  " BEGIN\n VALUE \"A\", \"B\"\n END\nEND\n"
                                  "STRINGTABLE BEGIN 5 \"five\" END\n");
    EXPECT_EQ(r.icons, std::set<int>({128}));
    EXPECT_EQ(r.strings.at(5), "five");
}

TEST(ResourceScriptTest, ErrorsSayWhere) {
    EXPECT_EQ(ParseError("1 DIALOG 0, 0, 1, 1\nBEGIN\n  BUTTONX \"a\", 1, 0, 0, 1, 1\nEND\n"),
              "line 3: unknown control BUTTONX");
    EXPECT_EQ(ParseError("1 DIALOG 0, 0, 1\nBEGIN END\n"), "line 2: ',' expected");
    EXPECT_EQ(ParseError("STRINGTABLE\nBEGIN\n  IDS_NOWHERE \"x\"\nEND\n"),
              "line 3: unknown name IDS_NOWHERE");
    EXPECT_EQ(ParseError("STRINGTABLE\nBEGIN\n  1 \"open\nEND\n"),
              "line 3: string without its closing quote");
    EXPECT_EQ(ParseError("\n#ifdef X\n"), "line 2: #ifdef without #endif");
    EXPECT_EQ(ParseError("1 DIALOG 0, 0, 1, 1\nBEGIN\n"), "line 3: END expected");
}

// A define that names itself must make parsing fail rather than expand for ever. The test requires
// only that the message mentions A.
TEST(ResourceScriptTest, SelfReferringDefinitionIsAnErrorNotAHang) {
    sim::ResourceScript out;
    std::string error;
    EXPECT_FALSE(sim::ParseResourceScript("STRINGTABLE BEGIN A \"x\" END", "#define A (A + 1)\n",
                                          &out, &error));
    EXPECT_NE(error.find("A"), std::string::npos);
}

} // namespace
