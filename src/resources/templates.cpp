// The dialog templates "TFEDIT" and "TRACE": every control with its id, class, text,
// style and rectangle in dialog units.
#include "resources/templates.h"

#include <iterator>
#include <strings.h>

#include "resources/icons.h"

namespace {

// Base of the styles below, so what is built on it starts visible. The trace dialog's two label
// controls start hidden and therefore spell out WS_CHILD without it.
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr uint32_t kSeparator = kChild | SS_BLACKRECT;
// An auto radio button clears the others of its group when chosen. The group runs from one
// WS_GROUP control to the next, so the one on Degrees opens it and the one on Watch closes it.
constexpr uint32_t kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr uint32_t kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr uint32_t kLine = kChild | SS_CENTER;
// The text of such a control is "#" and an icon number, not words to show.
constexpr uint32_t kIcon = kChild | SS_ICON;

// Tab and radio groups start at WS_GROUP: the commands, the file commands, the units
// (one radio group) and the options.
constexpr ControlTemplate kEditorControls[] = {
    {kEditorExecute, kButtonClass, "E&xecute", kPush | WS_GROUP, 199, 14, 40, 13},
    {kEditorClose, kButtonClass, "&Close", kPush, 199, 29, 40, 13},
    {102, kStaticClass, "", kSeparator, 199, 48, 38, 2},
    {kEditorNew, kButtonClass, "&New", kPush | WS_GROUP, 199, 54, 40, 13},
    {kEditorOpen, kButtonClass, "&Open...", kPush, 199, 69, 40, 13},
    {kEditorSave, kButtonClass, "&Save", kPush, 199, 84, 40, 13},
    {kEditorSaveAs, kButtonClass, "Save &as...", kPush, 199, 99, 40, 13},
    {107, kStaticClass, "", kSeparator, 200, 118, 38, 2},
    {kEditorRevert, kButtonClass, "Re&vert", kPush, 199, 124, 40, 13},
    {kEditorUnitsGroup, kButtonClass, "Trig units", kChild | BS_GROUPBOX, 6, 137, 119, 24},
    {kEditorDegrees, kButtonClass, "&Degrees", kRadio | WS_GROUP, 11, 149, 38, 9},
    {kEditorRadians, kButtonClass, "&Radians", kRadio, 53, 149, 37, 9},
    {kEditorGrad, kButtonClass, "&Grad", kRadio, 94, 149, 26, 9},
    {kEditorWatch, kButtonClass, "&Watch", kCheck | WS_GROUP, 199, 141, 49, 9},
    {kEditorSingleStep, kButtonClass, "S&ingle-Step", kCheck, 199, 153, 49, 9},
    {-1, kStaticClass, "&Edit Transform", kChild | SS_LEFT, 7, 4, 54, 9},
};

// The twelve icon controls share one rectangle, so the frames lie on top of each other. Frame f
// has control id 651 + 2f and icon 652 + 2f: frame 3 is control 657 with "#658". FindAnimationIcon
// knows only the even numbers, so the two series must not be mixed up.
constexpr ControlTemplate kTraceControls[] = {
    {kTraceGo, kButtonClass, "&Go", kPush | WS_GROUP, 25, 53, 40, 14},
    {kTraceStep, kButtonClass, "&Step", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 80, 53, 40, 14},
    {kTraceCancel, kButtonClass, "&Cancel", kPush, 135, 53, 40, 14},
    {kTraceMode, kStaticClass, "", kLine, 0, 8, 200, 8},
    {kTraceExpression, kStaticClass, "", kLine, 0, 21, 200, 8},
    {kTraceResult, kStaticClass, "", kLine, 0, 34, 200, 8},
    {kTraceGoLabel, kStaticClass, "&Go", WS_CHILD | SS_LEFT, 0, 55, 19, 8},
    {kTracePauseLabel, kStaticClass, "&Pause", WS_CHILD | WS_DISABLED | SS_LEFT, 1, 40, 27, 10},
    {651, kStaticClass, "#652", kIcon, 36, 5, 16, 16},
    {653, kStaticClass, "#654", kIcon, 36, 5, 16, 16},
    {655, kStaticClass, "#656", kIcon, 36, 5, 16, 16},
    {657, kStaticClass, "#658", kIcon, 36, 5, 16, 16},
    {659, kStaticClass, "#660", kIcon, 36, 5, 16, 16},
    {661, kStaticClass, "#662", kIcon, 36, 5, 16, 16},
    {663, kStaticClass, "#664", kIcon, 36, 5, 16, 16},
    {665, kStaticClass, "#666", kIcon, 36, 5, 16, 16},
    {667, kStaticClass, "#668", kIcon, 36, 5, 16, 16},
    {669, kStaticClass, "#670", kIcon, 36, 5, 16, 16},
    {671, kStaticClass, "#672", kIcon, 36, 5, 16, 16},
    {673, kStaticClass, "#674", kIcon, 36, 5, 16, 16},
};
// Eight other controls plus twelve frames make twenty. Only the count is checked; ids and icon
// texts have to be kept in step by hand.
static_assert(std::size(kTraceControls) == 8 + kAnimationFrames, "one icon static per frame");

// Control counts come from the arrays, so adding a control needs no change here. TRACE has
// WS_VISIBLE and TFEDIT does not, so the editor stays hidden until it is shown explicitly.
constexpr DialogTemplate kTemplates[] = {
    {"TFEDIT", "User-Defined Transform",
     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_SETFONT, 64, 30,
     250, 166, "helv", 8, kEditorControls, std::size(kEditorControls)},
    {"TRACE", "Transform Evaluation",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 56, 36, 200,
     74, "helv", 8, kTraceControls, std::size(kTraceControls)},
};

// Has static lifetime, so its address stays good after RegisterLibraryResources returns.
constexpr ModuleResources kLibraryResources = {FindLibraryTemplate, FindAnimationIcon};

} // namespace

const DialogTemplate *FindLibraryTemplate(const char *name) {
    // strcasecmp must not be given a null pointer.
    if (!name) return nullptr;
    // The result points into the static table, so one name gives the same address on every call,
    // whatever its case: "tfedit" and "TFEDIT" yield the same pointer. The registration check
    // below depends on this.
    for (const DialogTemplate &t : kTemplates)
        if (strcasecmp(t.name, name) == 0) return &t;
    return nullptr;
}

void RegisterLibraryResources(ModuleHandle module) {
    // Compares addresses, not contents: only a module already using this table returns this very
    // template. Any other answer leads to registration. TFEDIT alone can stand for TRACE and the
    // icons because all of them are handed over in one kLibraryResources.
    if (FindDialogTemplate(module, "TFEDIT") != FindLibraryTemplate("TFEDIT"))
        SetModuleResources(module, &kLibraryResources);
}
