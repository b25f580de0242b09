// The open and save file dialogs: a window of the layer that stands for the dialog and
// talks to its hook, and the backend that lets the user choose; every chosen name goes to
// the hook as "commdlg_FileNameOK" before the dialog takes it.
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/dialogs.h"

namespace {

// Runs the open and save dialogs around a window of zero size that carries the request and passes
// its messages to the hook. The backend does the choosing and gets offerName in its session to
// submit names; that function writes the name into the caller's buffer and asks the hook. When
// nothing is chosen, runFileDialog puts the old text back.
constexpr char kFileDialogClass[] = "FileDialog";

int32_t fileDialogProc(WindowHandle dialog, uint16_t message, uint16_t wParam, int32_t lParam) {
    const OpenFileName *request = FileDialogRequest(dialog);
    if (!request || !(request->flags & OFN_ENABLEHOOK) || !request->hook) return 0;
    return request->hook(dialog, message, wParam, lParam);
}

bool hasExtension(const std::string &name) {
    // Only the part after the last separator counts: "dir.d/notes" has no extension, while
    // ".notes" has one.
    std::size_t base = name.find_last_of("/\\");
    base = base == std::string::npos ? 0 : base + 1;
    return name.find('.', base) != std::string::npos;
}

bool offerName(FileDialogSession *session, const char *name) {
    const OpenFileName *request = session->request;
    std::string chosen = name ? name : "";
    if (chosen.empty()) return false;
    if (request->defaultExtension && *request->defaultExtension && !hasExtension(chosen))
        chosen += std::string(".") + request->defaultExtension;
    // The size includes the closing NUL: "notes" with extension "txt" becomes 9 characters and
    // needs a fileSize of at least 10.
    if (chosen.size() + 1 > request->fileSize) return false;
    // Written before the hook is asked, so the hook can read the name from the request; a refused
    // name stays there until another offer or the restore.
    std::memcpy(request->file, chosen.c_str(), chosen.size() + 1);
    uint16_t fileNameOk = RegisterWindowMessage(kFileNameOkMessage);
    return SendPlatformMessage(session->dialog, fileNameOk, 0, 0) == 0;
}

bool runFileDialog(OpenFileName *request, bool save) {
    if (!request || !request->file || request->fileSize == 0) return false;
    std::string original(request->file, strnlen(request->file, request->fileSize));
    RegisterWindowClass(kFileDialogClass, fileDialogProc);
    WindowHandle dialog = CreateWindowOfClass(kFileDialogClass, request->title,
                                              WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0,
                                              request->owner, 0, request->instance);
    if (dialog == 0) return false;
    // Must come before WM_INITDIALOG: fileDialogProc finds the hook through this pointer and
    // answers 0 without it.
    SetWindowData(dialog, request);
    SendPlatformMessage(dialog, WM_INITDIALOG, 0, 0);

    FileDialogSession session{request, save, dialog, offerName};
    bool chosen = CurrentBackend().runFileDialog(&session);
    DestroyPlatformWindow(dialog);
    if (!chosen) {
        // Text that filled the buffer without a NUL loses its last character to make room for one.
        std::size_t length = original.size() < request->fileSize ? original.size() : request->fileSize - 1u;
        std::memcpy(request->file, original.data(), length);
        request->file[length] = '\0';
    }
    return chosen;
}

} // namespace

bool GetOpenFileName(OpenFileName *request) { return runFileDialog(request, false); }

bool GetSaveFileName(OpenFileName *request) { return runFileDialog(request, true); }

const OpenFileName *FileDialogRequest(WindowHandle dialog) {
    if (std::strcmp(GetWindowClassName(dialog), kFileDialogClass) != 0) return nullptr;
    return static_cast<const OpenFileName *>(GetWindowData(dialog));
}
