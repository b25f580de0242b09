// The error record of a context: recording, reading and turning codes into texts.
#include "errors/error_record.h"

#include <cstring>

#include "platform/platform.h"

// Keeps one error per context (class, code and optional argument text), overwritten by each new
// report, and turns it into words on request. Reports end in FlagError; the exported readers work
// on currentContext and return 0 when there is none. Class and message texts are built in one
// static buffer pair shared by all contexts, while the argument text stays inside the context. The
// parse position is separate state that FlagError leaves alone.
ParseErrorLocation parseErrorLocation = {0, 0};

namespace {
// Library-wide buffers for EVERRORMESSAGE; they hold any text of the message table.
struct ErrorTextState {
    char className[512];
    char message[1024];
};
ErrorTextState errorTexts;

// Null text gives an empty string. The size check must come first, since size - 1 would wrap at 0.
// With size 4, "abcdef" is cut to "abc" plus the terminator.
void copyTruncated(char *out, std::size_t size, const char *text) {
    if (!out || size == 0) return;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}
} // namespace

int16_t FlagError(EvalGlobals *g, int16_t errorClass, uint16_t code, const char *text) {
    if (!g) return errorClass;
    g->errorClass = errorClass;
    g->errorCode = code;
    // argText is either null or points at argBuffer, so the caller's string need not outlive the
    // call.
    if (text) {
        copyTruncated(g->argBuffer, sizeof g->argBuffer, text);
        g->argText = g->argBuffer;
    } else {
        g->argBuffer[0] = '\0';
        g->argText = nullptr;
    }
    return errorClass;
}

void FormatMessageText(char *out, std::size_t size, const char *message, const char *text) {
    if (!out || size == 0) return;
    std::size_t n = 0;
    auto put = [&](char c) {
        // Keeps one slot for the terminator: with size 4, n stops at 3 and further characters are
        // dropped.
        if (n + 1 < size) out[n++] = c;
    };
    for (const char *p = message ? message : ""; *p; ++p) {
        // p[1] is at worst the terminator, so a lone "%" at the end is copied as is. "%s: 5%%"
        // with text "x" gives "x: 5%".
        if (p[0] == '%' && p[1] == 's') {
            for (const char *t = text ? text : ""; *t; ++t) put(*t);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else {
            put(*p);
        }
    }
    out[n] = '\0';
}

extern "C" {

XFRM_API int16_t EVFLAGERROR(int16_t errorClass, uint16_t code, const char *text) {
    return FlagError(currentContext, errorClass, code, text);
}

XFRM_API int16_t EVAPPFLAGERROR(int16_t errorClass, uint16_t code, const char *text) {
    return FlagError(currentContext, errorClass, code, text);
}

XFRM_API int16_t EVEXAMINEERROR(int16_t *classOut, uint16_t *codeOut, const char **textOut) {
    EvalGlobals *g = currentContext;
    if (!g) return 0;
    if (classOut) *classOut = g->errorClass;
    if (codeOut) *codeOut = g->errorCode;
    if (textOut) *textOut = g->argText;
    return g->errorClass;
}

// The class and message pointers stay valid, but the next call overwrites their contents. The
// message keeps its "%s" unfilled.
XFRM_API int16_t EVERRORMESSAGE(const char **classTextOut, const char **messageOut,
                                const char **argTextOut) {
    EvalGlobals *g = currentContext;
    if (!g || !classTextOut || !messageOut || !argTextOut) return 0;
    char *className = errorTexts.className;
    char *message = errorTexts.message;
    if (LoadModuleString(stringModule, static_cast<uint16_t>(g->errorClass), className,
                         sizeof errorTexts.className) == 0)
        copyTruncated(className, sizeof errorTexts.className, "General failure");
    if (LoadModuleString(stringModule, g->errorCode, message, sizeof errorTexts.message) == 0)
        copyTruncated(message, sizeof errorTexts.message, "Out of memory");
    *classTextOut = className;
    *messageOut = message;
    *argTextOut = g->argText;
    return g->errorClass;
}

XFRM_API int16_t EVGETERRORVALUES(int16_t *classOut, uint16_t *codeOut, char *classText,
                                  uint16_t classTextSize, char *messageText,
                                  uint16_t messageTextSize, char *argText, uint16_t argTextSize) {
    EvalGlobals *g = currentContext;
    if (!g) return 0;
    if (classOut) *classOut = g->errorClass;
    if (codeOut) *codeOut = g->errorCode;
    // Texts are looked up only if one is wanted; copyTruncated skips null or zero-sized buffers,
    // so any subset works.
    if (classText || messageText || argText) {
        const char *className = nullptr, *message = nullptr, *arg = nullptr;
        EVERRORMESSAGE(&className, &message, &arg);
        copyTruncated(classText, classTextSize, className);
        copyTruncated(messageText, messageTextSize, message);
        copyTruncated(argText, argTextSize, arg);
    }
    return g->errorClass;
}

XFRM_API int16_t EVPARSEERRORLOC(uint16_t *lineOut, uint16_t *columnOut) {
    if (!lineOut || !columnOut) return 0;
    *lineOut = parseErrorLocation.line;
    *columnOut = parseErrorLocation.column;
    // The position is written either way; 1 means the current record is a parse failure, otherwise
    // the position may belong to an earlier one.
    return currentContext && currentContext->errorClass == 1 ? 1 : 0;
}

} // extern "C"
