// The transform editor's internal routines: the save question, saving, the file dialog,
// storing the edited text and the title, shared by the dialog procedure, EVQUERYSAVE and
// the Execute command.
#pragma once

#include <cstdint>

#include "state/globals.h"
#include "platform/dialogs.h"

// The editor's smallest window.
constexpr int kEditorMinWidth = 392;
constexpr int kEditorMinHeight = 365;

// The file-name check the Open dialog's hook calls: 1 accepts the name, 0 keeps the dialog
// open.
using FileNameCheck = uint16_t (*)(WindowHandle dialog, const char *fileName);

// Lets the user choose a transform file: the save dialog (keeping the buffer's content as
// the proposed name) or the open dialog (emptying it first, checking every choice with
// `check`). Returns name, empty when the user cancelled. The selection is kept.
char *ChooseTransformFile(ModuleHandle instance, WindowHandle owner, bool save, char *name,
                          uint16_t size, FileNameCheck check);

// Asks whether to save the changes to fileName ("(untitled)" when empty) and saves on
// Yes. 1 to go on (saved, or No), 0 to stop (Cancel, or the save failed).
uint16_t AskSaveChanges(EvalGlobals *g, WindowHandle owner, char *fileName, WindowHandle edit,
                        const char *text);

// Saves the edit control's text (or `text` without one) as fileName, asking for a name
// first when it is empty (the chosen name goes into fileName, which holds 65 characters or
// more). 0, 33794, 33824 or 33825 (no name, or the user would not overwrite).
uint16_t SaveTransform(EvalGlobals *g, WindowHandle owner, char *fileName, WindowHandle edit,
                       const char *text);

// Stores the edit control's text as g's stored copy, with the modified state and unit of
// that moment. Without memory the class 4 error 33794 is recorded and shown.
void StoreEditorText(EvalGlobals *g);

// The caption: the template's part, " - " and the bare file name or "(untitled)".
// Clears textModified unless the dialog is opening.
void SetEditorTitle(EvalGlobals *g, WindowHandle dialog, const char *fileName, bool opening);

// Puts EDITPROC in front of an edit control's own procedure.
void InstallEditProc(WindowHandle edit);

// Closes the editor as its Close command does, with the dialog result `result`.
void CloseEditor(EvalGlobals *g, WindowHandle dialog, int result);

// The radio button of a unit code (Degrees for an unknown one).
int16_t UnitsButton(uint16_t units);
