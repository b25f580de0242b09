// The library's dialog templates, "TFEDIT" (the transform editor) and "TRACE" (the trace
// dialog), as data with the ids of their controls, and the resources of the library module.
#pragma once

#include <cstdint>

#include "platform/dialogs.h"

// Controls of "TFEDIT".
enum EditorControl : int16_t {
    kEditorEdit = 0, // made by the dialog, not in the template
    kEditorExecute = 100,
    kEditorClose = 101,
    kEditorNew = 103,
    kEditorOpen = 104,
    kEditorSave = 105,
    kEditorSaveAs = 106,
    kEditorRevert = 108,
    kEditorWatch = 110,
    kEditorSingleStep = 111,
    kEditorDegrees = 120,
    kEditorRadians = 121,
    kEditorGrad = 122,
    kEditorUnitsGroup = 123,
};

// Controls of "TRACE".
enum TraceControl : int16_t {
    kTraceGo = 600,
    kTraceStep = 602,
    kTraceCancel = 604,
    kTraceMode = 606,       // line 1
    kTraceExpression = 608, // line 2
    kTraceResult = 610,     // line 3
    kTraceGoLabel = 609,
    kTracePauseLabel = 611,
    kTraceFirstFrame = 651, // frames 651, 653, ..., 673
};

constexpr int kAnimationFrames = 12;
constexpr uint16_t kFirstFrameIcon = 652; // icons 652, 654, ..., 674

// The template of that name (names ignore case), or null.
const DialogTemplate *FindLibraryTemplate(const char *name);

// Gives the library's module its templates and animation icons (once; later calls only
// check). Called before a dialog of the library is made.
void RegisterLibraryResources(ModuleHandle module);
