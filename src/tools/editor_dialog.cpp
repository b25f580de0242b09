// The "User-Defined Transform" editor: its dialog procedure and the edit control's
// procedure, opening, saving and reverting transforms, starting and stopping the tools,
// and the save question asked when a context closes.
#include "tools/editor_dialog.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "errors/error_record.h"
#include "imports/dwimports.h"
#include "resources/templates.h"
#include "resources/xfrmw.h"
#include "support/dialogs.h"
#include "support/edit_text.h"
#include "support/heap.h"
#include "support/intl.h"
#include "support/messagebox.h"
#include "tools/execute.h"
#include "tools/transform_file.h"

namespace {

// The context id sits under this name from initDialog until CloseEditor; it lets
// EVSETTFCONTEXT(dialog, 0) find the context of a given editor window.
constexpr char kContextProperty[] = "hAppInst";
constexpr char kLanguageLibrary[] = "QR~XFRML";
constexpr char kWorksheetLibrary[] = "QR~DW__X";
// Compared with major << 16 | minor, so 0.89 is 89 and refused, while 1.0 is 65536 and passes.
constexpr uint32_t kOldestWorksheetLibrary = 90; // 0.90
// Larger than a context's fileName, so whatever is copied from here to there needs a length check
// first.
constexpr std::size_t kNameBufferSize = 500;
constexpr uint16_t kTitleFlags = kSuffixNoDrive | kSuffixNoDirectory;

// The tools' state: library-wide, as all editors share it.
struct ToolsState {
    // Set once, by the first InstallEditProc, and then used by EDITPROC for the edit controls of
    // all editors.
    WindowProc editClassProc = nullptr;    // the edit control's own procedure
    uint16_t toolsUseCount = 0;            // INITTRANSFORMS calls not yet shut down
    // Both commands empty it before their dialog, so an empty name afterwards means that nothing
    // was chosen.
    char sharedName[kNameBufferSize];      // Open and Save as
    uint16_t fileNameOkMessage = 0;        // the file dialogs' registered message
    // Set only while an Open dialog runs; while it is null, GFNHOOKFUNC objects to no name.
    FileNameCheck fileNameCheck = nullptr; // the Open dialog's check of a chosen name
};
ToolsState tools;

constexpr int16_t kRightAligned18[] = {100, 101, 102, 103, 104, 105, 106, 107, 108};
constexpr int16_t kRightAligned7[] = {kEditorWatch, kEditorSingleStep};
constexpr int16_t kRadioButtons[] = {kEditorDegrees, kEditorRadians, kEditorGrad};

// The fixed text stands in when the string resource cannot be loaded, so callers always get a
// usable name.
void untitledText(char (&out)[64]) {
    if (LoadModuleString(stringModule, kMsgUntitled, out, sizeof out) == 0)
        std::strcpy(out, "(untitled)");
}

void enableRevert(WindowHandle dialog, bool enable) {
    EnableWindow(GetDlgItem(dialog, kEditorRevert), enable);
}

// The edit control's whole text, replaced as the program does it (no change report).
void putEditText(WindowHandle edit, const char *text) {
    SetPlatformWindowText(edit, text ? text : "");
    SetEditSelection(edit, 0, 0);
}

// A new LibAlloc copy of the edit control's text (its length plus 5), or null.
char *copyEditText(WindowHandle edit) {
    // The extra 5 characters leave room for the terminator. The caller owns the copy and gives it
    // back with LibFree.
    int length = GetWindowTextLength(edit);
    char *text = LibNew<char>(static_cast<std::size_t>(length) + 5);
    if (text) GetPlatformWindowText(edit, text, length + 5);
    return text;
}

// ---- Size limits and layout ----

void moveKeepingRow(WindowHandle dialog, int16_t id, int clientWidth, int margin) {
    // Only the left edge changes: in a client area 400 wide, a control 60 wide with margin 18 goes
    // to 400 - 18 - 60 = 322. Nothing is repainted here, as layOut repaints once after all the
    // moves.
    WindowHandle control = GetDlgItem(dialog, id);
    WindowRect r = GetChildRect(control);
    MoveWindow(control, clientWidth - margin - r.width(), r.top, r.width(), r.height(), false);
}

// The vertical counterpart: the left edge stays and the bottom edge ends up `margin` above the
// client area's bottom.
void moveKeepingColumn(WindowHandle dialog, int16_t id, int clientHeight, int margin) {
    WindowHandle control = GetDlgItem(dialog, id);
    WindowRect r = GetChildRect(control);
    MoveWindow(control, r.left, clientHeight - margin - r.height(), r.width(), r.height(), false);
}

// Moves the controls to the new right and bottom edges and gives the edit control the rest.
// Created at 15, 28, it is 270 wide in a client area 400 wide, which leaves 115 on its right for
// the buttons; below it 70 remain for the units. The edit control is skipped while it does not
// exist.
void layOut(EvalGlobals *g, WindowHandle dialog) {
    WindowRect client = GetClientRect(dialog);
    for (int16_t id : kRightAligned18) moveKeepingRow(dialog, id, client.right, 18);
    for (int16_t id : kRightAligned7) moveKeepingRow(dialog, id, client.right, 7);
    for (int16_t id : kRadioButtons) moveKeepingColumn(dialog, id, client.bottom, 22);
    moveKeepingColumn(dialog, kEditorUnitsGroup, client.bottom, 14);
    if (g && IsPlatformWindow(g->editWindow)) {
        WindowRect r = GetChildRect(g->editWindow);
        MoveWindow(g->editWindow, r.left, r.top, client.right - 130, client.bottom - 98, false);
    }
    // The moves above were made without repainting, so the whole client area is drawn anew in one
    // go.
    InvalidateWindow(dialog, true);
    UpdatePlatformWindow(dialog);
}

// A size change: too small snaps back to the smallest size, which lays out again.
void sizeChanged(EvalGlobals *g, WindowHandle dialog) {
    // Each dimension is raised on its own: 300 by 500 becomes 392 by 500. The move sends WM_SIZE,
    // which comes back here through TFEDITDLGPROC, now passes the test and reaches layOut.
    WindowRect r = GetWindowRect(dialog);
    if (r.width() < kEditorMinWidth || r.height() < kEditorMinHeight) {
        MoveWindow(dialog, r.left, r.top, std::max(r.width(), kEditorMinWidth),
                   std::max(r.height(), kEditorMinHeight), true);
        return;
    }
    layOut(g, dialog);
}

// ---- Opening ----

int32_t initDialog(WindowHandle dialog, int32_t startParam) {
    // startParam is built by EVTFEDITDIALOG: context id in the high half, worksheet window in the
    // low half. The property must be set before EVSETTFCONTEXT is called, which gets only the
    // dialog and an id of 0.
    SetWindowProperty(dialog, kContextProperty, HighHalf(startParam));
    if (uint16_t status = EVSETTFCONTEXT(dialog, 0)) {
        ShowLibraryBox(dialog, MessageIdText(kMsgEvaluatorFailure), kAlwaysShow,
                       MB_ICONHAND | MB_OK, HELP_NULL, MessageIdText(status));
        EndDialog(dialog, status);
        return 1;
    }
    // currentContext is this editor's context only because the selection above succeeded.
    EvalGlobals *g = currentContext;
    g->worksheetWindow = LowHalf(startParam);

    // The size of 100 by 100 is provisional; layOut replaces it but keeps the position 15, 28.
    g->editWindow = CreateWindowOfClass(
        kEditClass, "",
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE |
            ES_AUTOVSCROLL | ES_AUTOHSCROLL,
        15, 28, 100, 100, dialog, kEditorEdit, WindowModule(dialog));
    InstallEditProc(g->editWindow);
    // Passing true keeps textModified, so changes left unsaved when the editor was last closed
    // still count as unsaved.
    SetEditorTitle(g, dialog, g->fileName, true);

    // Equal top and bottom mean that there is no rectangle to restore. Otherwise {40, 30, 440,
    // 430} gives a window of 400 by 400 at 40, 30.
    if (g->editorRect[1] == g->editorRect[3])
        CenterWindow(dialog, g->worksheetWindow, kCenterBoth);
    else
        MoveWindow(dialog, g->editorRect[0], g->editorRect[1], g->editorRect[2] - g->editorRect[0],
                   g->editorRect[3] - g->editorRect[1], false);

    if (g->editTextHandle) putEditText(g->editWindow, EditTextOf(g->editTextHandle));
    CheckDlgButton(dialog, kEditorWatch, g->watchEnabled ? 1 : 0);
    CheckDlgButton(dialog, kEditorSingleStep, g->singleStepEnabled ? 1 : 0);
    CheckRadioButton(dialog, kEditorDegrees, kEditorGrad, UnitsButton(g->trigUnits));

    // Maximizing sends a WM_SIZE that does the layout; in the other case it is asked for directly,
    // which also enforces the smallest size.
    if (g->editorMaximized)
        ShowWindow(dialog, SW_SHOWMAXIMIZED);
    else
        sizeChanged(g, dialog);
    SetFocus(g->editWindow);
    return 0; // the focus is set
}

// ---- Commands ----

void newCommand(EvalGlobals *g, WindowHandle dialog) {
    // A zero answer means Cancel or a failed save, and the text must then stay as it is.
    if (g->textModified && !AskSaveChanges(g, dialog, g->fileName, g->editWindow, nullptr)) return;
    putEditText(g->editWindow, "");
    // With the name empty, the next Save asks for one.
    g->fileName[0] = '\0';
    SetEditorTitle(g, dialog, g->fileName, false);
    SetFocus(g->editWindow);
    // Has to follow SetEditorTitle, which clears textModified; the store copies that flag into
    // savedModified.
    StoreEditorText(g);
    enableRevert(dialog, false);
}

void openCommand(EvalGlobals *g, WindowHandle dialog) {
    if (g->textModified && !AskSaveChanges(g, dialog, g->fileName, g->editWindow, nullptr)) return;
    ChooseTransformFile(ownInstance, dialog, false, tools.sharedName, sizeof tools.sharedName,
                        ValidateTransformFile);
    // A name that fileName cannot hold is not taken: a shortened name would name another
    // file. Like a failed read, it is dropped without a word.
    if (tools.sharedName[0] && std::strlen(tools.sharedName) < sizeof g->fileName) {
        // Starts as null so that the release below can run whether or not the read succeeded.
        char *text = nullptr;
        if (ReadTransformFile(g, tools.sharedName, &text, nullptr) == 0) {
            putEditText(g->editWindow, text);
            std::strcpy(g->fileName, tools.sharedName);
            SetEditorTitle(g, dialog, g->fileName, false);
        }
        LibFree(text);
    }
    SetFocus(g->editWindow);
    CheckRadioButton(dialog, kEditorDegrees, kEditorGrad, UnitsButton(g->trigUnits));
    enableRevert(dialog, false);
    // Also reached when no file was chosen or read; the text then in the editor becomes the one
    // Revert returns to.
    StoreEditorText(g);
}

// Shared end of Save and Save as. The title comes first because it clears textModified, and the
// store then records the text as unmodified.
void savedAs(EvalGlobals *g, WindowHandle dialog) {
    SetEditorTitle(g, dialog, g->fileName, false);
    enableRevert(dialog, false);
    StoreEditorText(g);
}

void saveCommand(EvalGlobals *g, WindowHandle dialog) {
    // When fileName is empty, SaveTransform fills it with the chosen name, so the title shows the
    // new name. On failure the modified flag and Revert stay as they were.
    if (SaveTransform(g, dialog, g->fileName, g->editWindow, nullptr) == 0) savedAs(g, dialog);
}

void saveAsCommand(EvalGlobals *g, WindowHandle dialog) {
    // The empty name makes SaveTransform ask for one. g->fileName is replaced only after the write
    // succeeded, so a cancelled or failed Save as keeps the old name.
    tools.sharedName[0] = '\0';
    if (SaveTransform(g, dialog, tools.sharedName, g->editWindow, nullptr) != 0) return;
    // The chosen name came through a buffer of fileName's size, so it fits.
    std::size_t length = std::min(std::strlen(tools.sharedName), sizeof g->fileName - 1);
    std::memcpy(g->fileName, tools.sharedName, length);
    g->fileName[length] = '\0';
    savedAs(g, dialog);
}

void revertCommand(EvalGlobals *g, WindowHandle dialog) {
    char untitled[64];
    untitledText(untitled);
    int answer = ShowLibraryBox(
        0, MessageIdText(kMsgTransforms), kAlwaysShow,
        MB_ICONEXCLAMATION | MB_YESNOCANCEL | MB_TASKMODAL, TransformHelpTopic,
        MessageIdText(kMsgSaveChanges), g->fileName[0] ? g->fileName : untitled);
    // Anything but Yes or No leaves the text, the unit and the Revert button untouched.
    if (answer != IDYES && answer != IDNO) return;
    if (answer == IDYES && SaveTransform(g, dialog, g->fileName, g->editWindow, nullptr) != 0) return;
    // The text comes from the last StoreEditorText, not from the file on disk.
    putEditText(g->editWindow, g->editTextHandle ? EditTextOf(g->editTextHandle) : "");
    enableRevert(dialog, false);
    g->textModified = g->savedModified;
    // Nothing stored yet: back to the unit a context starts with.
    uint16_t units = g->savedTrigUnits ? g->savedTrigUnits : static_cast<uint16_t>(TRIG_DEGREES);
    // EVSETTRIGUNITS works on the selected context, so the call is wrapped to act on g.
    InContext(g, [&] { return EVSETTRIGUNITS(units); });
    CheckRadioButton(dialog, kEditorDegrees, kEditorGrad, UnitsButton(g->trigUnits));
}

// A change of unit counts as an edit, since the stored state that Revert restores includes the
// unit.
void unitsCommand(EvalGlobals *g, WindowHandle dialog, uint16_t units) {
    InContext(g, [&] { return EVSETTRIGUNITS(units); });
    g->textModified = 1;
    enableRevert(dialog, true);
}

// Only for the edit control does the notification matter: EN_CHANGE marks the text as modified.
// The other controls are told apart by id alone.
int32_t command(EvalGlobals *g, WindowHandle dialog, uint16_t id, uint16_t notification) {
    if (id == kEditorEdit) {
        if (notification != EN_CHANGE) return 0;
        g->textModified = 1;
        enableRevert(dialog, true);
        return 1;
    }
    switch (id) {
    case kEditorExecute:
        // After a failed run the editor stays open, with the focus back on its text.
        if (ExecuteCommand(g, dialog) == 0) CloseEditor(g, dialog, kEditorExecute);
        return 1;
    case kEditorClose:
    case IDCANCEL_COMMAND:
        // Closing asks nothing here, because the text lives on in the context; the save question
        // comes later, from EVQUERYSAVE.
        CloseEditor(g, dialog, id);
        return 1;
    case kEditorNew: newCommand(g, dialog); return 1;
    case kEditorOpen: openCommand(g, dialog); return 1;
    case kEditorSave: saveCommand(g, dialog); return 1;
    case kEditorSaveAs: saveAsCommand(g, dialog); return 1;
    case kEditorRevert: revertCommand(g, dialog); return 1;
    case kEditorSingleStep:
        // Taken over at the click, whereas the Watch box is read only when ExecuteCommand runs.
        g->singleStepEnabled = IsDlgButtonChecked(dialog, kEditorSingleStep) ? 1 : 0;
        return 1;
    case kEditorDegrees: unitsCommand(g, dialog, TRIG_DEGREES); return 1;
    case kEditorRadians: unitsCommand(g, dialog, TRIG_RADIANS); return 1;
    case kEditorGrad: unitsCommand(g, dialog, TRIG_GRADS); return 1;
    default: return 0;
    }
}

// The save question of a closing context.
uint16_t askSaveOnClose(uint16_t contextId) { return EVQUERYSAVE(contextId); }

// The constructor registers the question during static initialization, so no start call has to do
// it.
struct RegisterSaveQuestion {
    RegisterSaveQuestion() { SetSaveQuestion(askSaveOnClose); }
} registerSaveQuestion;

} // namespace

// ---- Internal routines ----

int16_t UnitsButton(uint16_t units) {
    switch (units) {
    case TRIG_RADIANS: return kEditorRadians;
    case TRIG_GRADS: return kEditorGrad;
    default: return kEditorDegrees;
    }
}

void InstallEditProc(WindowHandle edit) {
    WindowProc own = SetWindowProc(edit, EDITPROC);
    // Only the first procedure is kept. Should a control already have EDITPROC, storing it would
    // make EDITPROC call itself without end.
    if (!tools.editClassProc && own != EDITPROC) tools.editClassProc = own;
}

void SetEditorTitle(EvalGlobals *g, WindowHandle dialog, const char *fileName, bool opening) {
    char untitled[64];
    untitledText(untitled);
    SetTitleSuffix(dialog, fileName && *fileName ? fileName : untitled, kTitleFlags);
    // Callers that also store the text call this first, so that the cleared flag is what gets
    // stored.
    if (!opening) g->textModified = 0;
}

// The new copy is made before the old one is released, so a lack of memory leaves the previous
// text, modified flag and unit intact for Revert.
void StoreEditorText(EvalGlobals *g) {
    char *text = copyEditText(g->editWindow);
    uint16_t handle = text ? StoreEditText(text) : 0;
    LibFree(text);
    if (handle == 0) {
        char what[80];
        LoadModuleString(stringModule, kMsgSavingEditText, what, sizeof what);
        Fail(g, ErrorClass::GeneralFailure, kErrOutOfMemory, what);
        // The error was recorded in g, and the display works on the selected context, hence the
        // wrapper.
        InContext(g, [] { return EVSHOWERROR(); });
        return;
    }
    if (g->editTextHandle) ReleaseEditText(g->editTextHandle);
    g->editTextHandle = handle;
    g->savedModified = g->textModified;
    g->savedTrigUnits = g->trigUnits;
}

void CloseEditor(EvalGlobals *g, WindowHandle dialog, int result) {
    // Must come while the edit control still exists, as the text is read from it.
    StoreEditorText(g);
    enableRevert(dialog, false);
    g->editorMaximized = (GetWindowStyle(dialog) & WS_MAXIMIZE) ? 1 : 0;
    // A maximized window's rectangle is not stored, so the last normal position remains for a
    // later opening.
    if (!g->editorMaximized) {
        WindowRect r = GetWindowRect(dialog);
        g->editorRect[0] = static_cast<int16_t>(r.left);
        g->editorRect[1] = static_cast<int16_t>(r.top);
        g->editorRect[2] = static_cast<int16_t>(r.right);
        g->editorRect[3] = static_cast<int16_t>(r.bottom);
    }
    RemoveWindowProperty(dialog, kContextProperty);
    EndDialog(dialog, result);
    g->editWindow = 0;
}

char *ChooseTransformFile(ModuleHandle instance, WindowHandle owner, bool save, char *name,
                          uint16_t size, FileNameCheck check) {
    char title[80];
    char filter[130] = {};
    LoadModuleString(stringModule, save ? kMsgSaveFileTitle : kMsgOpenFileTitle, title, sizeof title);
    // The buffer is zeroed and one character is held back, so two zeros end the list even for a
    // text of full length. The bars then become separators: "a|*.xfm" turns into "a", "*.xfm" and
    // the empty string that ends a filter.
    LoadModuleString(stringModule, kMsgFileFilter, filter, sizeof filter - 1);
    std::replace(std::begin(filter), std::end(filter), '|', '\0');

    OpenFileName request{};
    request.owner = owner;
    request.instance = instance;
    request.filter = filter;
    request.filterIndex = 1;
    request.file = name;
    request.fileSize = size;
    request.title = title;
    request.defaultExtension = "xfm";
    // Put back after the dialog, so a call made while another Open dialog is up does not lose that
    // dialog's check.
    FileNameCheck previousCheck = tools.fileNameCheck;
    // The dialog runs its own message loop, in which other editors' messages can change the
    // selection; this restores it on return.
    ContextScope keep;
    bool chosen;
    if (save) {
        request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileName(&request);
    } else {
        // The file dialog would otherwise propose the buffer's old content as the name.
        if (size > 0) name[0] = '\0';
        request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK;
        request.hook = GFNHOOKFUNC;
        tools.fileNameCheck = check;
        // Registered on first use, before the dialog can send it; 0 means not yet registered.
        if (tools.fileNameOkMessage == 0)
            tools.fileNameOkMessage = RegisterWindowMessage(kFileNameOkMessage);
        chosen = GetOpenFileName(&request);
    }
    tools.fileNameCheck = previousCheck;
    // Callers test only the first character, so a cancelled choice must leave the buffer empty.
    if (!chosen && size > 0) name[0] = '\0';
    return name;
}

uint16_t AskSaveChanges(EvalGlobals *g, WindowHandle owner, char *fileName, WindowHandle edit,
                        const char *text) {
    char untitled[64];
    untitledText(untitled);
    int answer = ShowLibraryBox(0, MessageIdText(kMsgTransforms), kAlwaysShow,
                                MB_ICONEXCLAMATION | MB_YESNOCANCEL | MB_TASKMODAL, HELP_NULL,
                                MessageIdText(kMsgSaveChanges), fileName[0] ? fileName : untitled);
    // Yes counts as permission to go on only if the file was really written.
    if (answer == IDYES) return SaveTransform(g, owner, fileName, edit, text) == 0 ? 1 : 0;
    return answer == IDNO ? 1 : 0;
}

uint16_t SaveTransform(EvalGlobals *g, WindowHandle owner, char *fileName, WindowHandle edit,
                       const char *text) {
    if (!fileName[0]) {
        // The choice is kept apart until it is settled, so a cancel or a refused overwrite leaves
        // fileName empty.
        char chosen[sizeof g->fileName] = "";
        ChooseTransformFile(ownInstance, owner, true, chosen, sizeof chosen, nullptr);
        if (chosen[0]) {
            if (FileHandle existing = OpenFileHandle(chosen, FileRead)) {
                // Opening for reading only tests whether the file exists; the handle is closed at
                // once so it is not held during the later write.
                CloseFileHandle(existing);
                int answer = ShowLibraryBox(0, MessageIdText(kMsgTransforms), kAlwaysShow,
                                            MB_ICONEXCLAMATION | MB_YESNO | MB_TASKMODAL, HELP_NULL,
                                            MessageIdText(kMsgOverwrite), chosen);
                if (answer == IDNO) return kErrUserCanceled;
            }
            std::strcpy(fileName, chosen);
        }
    }
    if (!fileName[0]) return kErrUserCanceled;

    char *copy = nullptr;
    // An edit window takes precedence over `text`. EVQUERYSAVE passes 0 to save the context's
    // stored copy instead.
    if (edit) {
        copy = copyEditText(edit);
        if (!copy) {
            ShowLibraryBox(owner, MessageIdText(kMsgError), kAlwaysShow, MB_ICONASTERISK | MB_OK,
                           HELP_NULL, MessageIdText(kMsgNoMemoryToSave));
            return kErrOutOfMemory;
        }
        text = copy;
    }
    // `text` may point into the copy, so the copy is freed only after the write.
    uint16_t result = WriteTransformFile(g, owner, text, fileName);
    LibFree(copy);
    return result;
}

// ---- Exports ----

extern "C" {

XFRM_API int32_t EDITPROC(WindowHandle edit, uint16_t message, uint16_t wParam, int32_t lParam) {
    // The control lacks ES_WANTRETURN, so in a dialog a carriage return would count as pressing
    // the default button. A line feed, which Ctrl+Enter sends, starts a new line instead.
    if (message == WM_CHAR && wParam == '\r') wParam = '\n';
    return CallWindowProc(tools.editClassProc, edit, message, wParam, lParam);
}

XFRM_API int32_t TFEDITDLGPROC(WindowHandle dialog, uint16_t message, uint16_t wParam,
                               int32_t lParam) {
    // Handled before the selection below, because the window does not carry its context id yet.
    if (message == WM_INITDIALOG) return initDialog(dialog, lParam);
    if (message != WM_COMMAND && message != WM_SIZE) return 0;
    // Several editors share the selection; the window says whose context this is.
    if (EVSETTFCONTEXT(dialog, 0) != 0) return 0;
    EvalGlobals *g = currentContext;
    if (message == WM_SIZE) {
        // A minimized window is smaller than the minimum, and sizeChanged would try to enlarge it.
        if (wParam != SIZE_MINIMIZED) sizeChanged(g, dialog);
        return 1;
    }
    // In this message layout wParam is the control's id and the high half of lParam its
    // notification code.
    return command(g, dialog, wParam, HighHalf(lParam));
}

XFRM_API int32_t GFNHOOKFUNC(WindowHandle dialog, uint16_t message, uint16_t, int32_t) {
    // The test for 0 matters while the message is unregistered: fileNameOkMessage is 0 then, and
    // message 0 would match it.
    if (message == 0 || message != tools.fileNameOkMessage || !tools.fileNameCheck) return 0;
    const OpenFileName *request = FileDialogRequest(dialog);
    if (!request) return 0;
    // Non-zero keeps the dialog open.
    return tools.fileNameCheck(dialog, request->file) == 0 ? 1 : 0;
}

XFRM_API uint16_t EVTFEDITDIALOG(uint16_t contextId, WindowHandle ownerWindow,
                                 WindowHandle worksheetWindow, uint16_t helpTopicHigh,
                                 uint16_t helpTopicLow, uint16_t, uint16_t) {
    RegisterLibraryResources(ownInstance);
    // A language library without its own templates shows the library's.
    ModuleHandle module = FindDialogTemplate(stringModule, "TFEDIT") ? stringModule : ownInstance;
    // The editor selects its own context while it runs; the caller gets its former selection back.
    ContextScope keep;
    QRDialogBox(module, "TFEDIT", ownerWindow, TFEDITDLGPROC, MakeLong(worksheetWindow, contextId),
                static_cast<uint32_t>(helpTopicHigh) << 16 | helpTopicLow);
    return 0;
}

// Only the first use loads and checks anything; later calls just add to the count. A refused start
// leaves the count at 0, so the next call tries again.
XFRM_API uint16_t INITTRANSFORMS(uint16_t word) {
    if (tools.toolsUseCount == 0) {
        stringModule = LoadLanguageLibrary(ownInstance, kLanguageLibrary, kMsgTransforms,
                                           kMsgNoLanguageLibrary, TransformHelpTopic);
        // Without the import the version counts as 0, which is refused like one that is too old.
        uint32_t version = dw.identifyVersion ? dw.identifyVersion(0, nullptr) : 0;
        if (version < kOldestWorksheetLibrary) {
            ShowLibraryBox(0, MessageIdText(kMsgTransforms), kAlwaysShow,
                           MB_ICONHAND | MB_OK | MB_TASKMODAL, TransformHelpTopic,
                           MessageIdText(kMsgWrongLibraryVersion), kWorksheetLibrary,
                           static_cast<int>(version >> 16), static_cast<int>(version & 0xFFFF), 0,
                           static_cast<int>(kOldestWorksheetLibrary));
            // The tools do not start, so the language library goes again.
            if (stringModule != ownInstance) FreeLanguageLibrary(stringModule);
            stringModule = ownInstance;
            return 0;
        }
        dw.start(word);
    }
    ++tools.toolsUseCount;
    return 1;
}

XFRM_API uint16_t SHUTDOWNTRANSFORMS(uint16_t owner) {
    // Contexts go first, while the strings and the worksheet library are still available, since
    // closing one can ask the save question.
    CloseContextsOfOwner(owner);
    // The test for 0 keeps a surplus shutdown from wrapping the count to 65535.
    if (tools.toolsUseCount > 0 && --tools.toolsUseCount == 0) {
        dw.stop(owner);
        if (stringModule != ownInstance) FreeLanguageLibrary(stringModule);
        // Later string lookups then use the library's own module, not the released one.
        stringModule = ownInstance;
    }
    return 0;
}

XFRM_API uint16_t EVQUERYSAVE(uint16_t contextId) {
    // The selection moves to this context and is not put back here.
    if (EVSETTFCONTEXT(0, contextId) != 0) return kErrNoContext;
    EvalGlobals *g = currentContext;
    // Without a stored text there is nothing to save, so closing may go on.
    if (!g->editTextHandle) return 0;
    // The stored copy is saved, not the text on screen, as the editor may be closed by now.
    if (g->textModified &&
        !AskSaveChanges(g, g->editWindow, g->fileName, 0, EditTextOf(g->editTextHandle)))
        return kErrUserCanceled;
    return 0;
}

} // extern "C"
