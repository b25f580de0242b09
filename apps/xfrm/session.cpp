// The host's transform context and its message box presenter.
#include "session.h"

#include <cstdio>
#include <cstring>

#include "xfrm.h"

namespace {
// Any value identifies the host to the library; it only compares owners.
constexpr uint16_t kHostOwner = 0x5846;
} // namespace

LibrarySession::LibrarySession() { previous_ = SetMessageBoxPresenter(&present, this); }

LibrarySession::~LibrarySession() {
    if (contextId_) {
        EVSETTFCONTEXT(0, contextId_);
        EVSETTRACEFUNC(nullptr);
        EVCLEANUP();
        EVCLOSETFCONTEXT(contextId_, 0);
    }
    if (started_) SHUTDOWNTRANSFORMS(kHostOwner);
    SetMessageBoxPresenter(previous_, nullptr);
}

bool LibrarySession::open(std::string *error) {
    // As any host of the tools: the user's language, the worksheet library's version.
    if (!INITTRANSFORMS(kHostOwner)) {
        *error = "the transform library cannot start";
        return false;
    }
    started_ = true;
    uint16_t id = 0;
    uint16_t result = EVOPENTFCONTEXT(&id, kHostOwner, 0);
    if (result == 0) result = EVSETTFCONTEXT(0, id);
    if (result != 0) {
        *error = "cannot open a transform context (code " + std::to_string(result) + ")";
        return false;
    }
    contextId_ = id;
    return true;
}

std::string LibrarySession::shownError() {
    captured_.clear();
    capturing_ = true;
    EVSHOWERROR();
    capturing_ = false;
    return captured_;
}

// Boxes are not interactive here: a shown error is captured for the caller, any other
// box goes to standard error, and each answers with its default button.
int LibrarySession::present(const MessageBoxRequest &request, void *user) {
    auto *self = static_cast<LibrarySession *>(user);
    const char *text = request.text ? request.text : "";
    if (self->capturing_) {
        self->captured_ = text;
    } else if (!self->quiet_) {
        std::size_t length = std::strlen(text);
        bool endsLine = length > 0 && text[length - 1] == '\n';
        if (request.caption)
            std::fprintf(stderr, "xfrm: %s: %s%s", request.caption, text, endsLine ? "" : "\n");
        else
            std::fprintf(stderr, "xfrm: %s%s", text, endsLine ? "" : "\n");
        std::fflush(stderr);
    }
    return DefaultAnswer(request.style);
}
