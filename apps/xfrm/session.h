// The library as the command-line host uses it: one transform context for the command's
// duration, the library's message boxes on standard error, and the text of a shown error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

class LibrarySession {
public:
    LibrarySession();  // installs the host's message box presenter
    ~LibrarySession(); // empties the symbol table, closes the context, restores the presenter
    LibrarySession(const LibrarySession &) = delete;
    LibrarySession &operator=(const LibrarySession &) = delete;

    // Starts the library's tools (language library, worksheet library) and opens and
    // selects the context. On failure, error says why.
    bool open(std::string *error);

    // The text that EVSHOWERROR shows for the current error ("" when there is none).
    std::string shownError();

    // While quiet, the library's boxes are not printed (the host reports for itself).
    void setQuiet(bool quiet) { quiet_ = quiet; }

private:
    static int present(const MessageBoxRequest &request, void *user);

    MessageBoxPresenter previous_ = nullptr;
    uint16_t contextId_ = 0;
    bool started_ = false; // INITTRANSFORMS answered, SHUTDOWNTRANSFORMS is owed
    bool capturing_ = false;
    bool quiet_ = false;
    std::string captured_;
};
