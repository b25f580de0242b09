// Floating-point error recording: fpError of the context from the status flags, the
// evaluator's division, the floating-point signal and the mathematics library's hook.
#include "builtins/fperror.h"

#include <cmath>

#include "eval/values.h"

#if defined(__linux__) && defined(__x86_64__)
#include <ucontext.h>
#endif

namespace {
// ORDER FPERROR: indexed by code.
constexpr const char *kFpErrorTexts[] = {
    "",
    "Argument domain error",
    "Argument singularity",
    "Overflow range error",
    "Underflow range error",
    "Total loss of significance",
    "Partial loss of significance",
    "Invalid value",
    "Denormalized argument",
    "Divide by zero",
    "Overflow range error",
    "Underflow range error",
    "Inexact error",
    "Unemulated error",
    "Square root of a negative number",
    "Unknown error",
    "Stack overflow",
    "Stack underflow",
};
static_assert(sizeof kFpErrorTexts / sizeof kFpErrorTexts[0] == 18, "codes 0..17 have texts");

// The run-time signal's subcodes (129..140) for the kernel's floating-point codes.
int16_t subcodeOf(int siCode) {
    switch (siCode) {
    case FPE_FLTINV: return 129;
    case FPE_FLTDIV: return 131;
    case FPE_FLTOVF: return 132;
    case FPE_FLTUND: return 133;
    case FPE_FLTRES: return 134;
    case FPE_FLTSUB: return 136;
    case FPE_INTOVF: return 137;
    default: return 140; // raised explicitly
    }
}

// Masks every exception and clears the flags in the interrupted state, so that the
// faulting instruction, when it runs again, gives its masked result. Unmasking here (the
// old run time's 0x1332) would only make it trap again.
void maskInterruptedState(void *context) {
#if defined(__linux__) && defined(__x86_64__)
    auto *uc = static_cast<ucontext_t *>(context);
    if (uc && uc->uc_mcontext.fpregs) {
        uc->uc_mcontext.fpregs->cwd |= 0x3F;
        uc->uc_mcontext.fpregs->swd &= static_cast<uint16_t>(~0x80FFu);
        uc->uc_mcontext.fpregs->mxcsr = (uc->uc_mcontext.fpregs->mxcsr | 0x1F80u) & ~0x3Fu;
    }
#else
    (void)context;
#endif
}

void floatSignalAction(int signal, siginfo_t *info, void *context) {
    if (info && info->si_code == FPE_INTDIV) {
        // Not a floating-point fault: it cannot be resumed, so the default action runs.
        std::signal(SIGFPE, SIG_DFL);
        return;
    }
    HandleFloatSignal(static_cast<int16_t>(signal), subcodeOf(info ? info->si_code : 0));
    maskInterruptedState(context);
}
} // namespace

void SetFpError(EvalGlobals *g, int16_t code) {
    if (g) g->fpError = static_cast<int16_t>(code >= 129 ? code - 122 : code);
}

namespace {
// fedisableexcept(FE_ALL_EXCEPT) without rewriting a control word that has them masked.
void maskAllExceptions() {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    if ((control & FE_ALL_EXCEPT) != FE_ALL_EXCEPT) {
        control |= FE_ALL_EXCEPT;
        __asm__ volatile("fldcw %0" : : "m"(control));
    }
    uint32_t sse;
    __asm__ volatile("stmxcsr %0" : "=m"(sse));
    if ((sse & (FE_ALL_EXCEPT << 7)) != (FE_ALL_EXCEPT << 7)) {
        sse |= FE_ALL_EXCEPT << 7;
        __asm__ volatile("ldmxcsr %0" : : "m"(sse));
    }
}
} // namespace

void CheckFloatStatus(EvalGlobals *g) {
    uint16_t x87;
    uint32_t sse;
    ReadFloatStatus(&x87, &sse);
    const int raised = (x87 | sse) & kRecordedFloatFlags;
    if (raised & FE_OVERFLOW)
        SetFpError(g, 132);
    else if (raised & FE_DIVBYZERO)
        SetFpError(g, 131);
    else if (raised & FE_INVALID)
        SetFpError(g, 129);
    else
        ClearFloatFlags(x87, sse);
}

void HandleFloatSignal(int16_t, int16_t subcode) {
    if (currentContext) currentContext->fpError = static_cast<int16_t>(subcode - 122);
    ClearFloatStatus();
}

namespace {
int openGuards = 0; // library-wide: guards begun and not yet ended
} // namespace

// A nested guard finds the outer one's state: the handler installed, the environment
// saved. Installing a handler is a system call and saving the environment is slow, so a
// nested guard only masks the exceptions again and clears the flags at its end, which
// leaves the state its own save and restore would.
// saved_ and previous_ are filled only by the outermost guard (clearing them for every
// nested one would cost more than the guard itself).
FloatGuard::FloatGuard(bool masksHeld)
    : installed_(openGuards++ == 0), masksHeld_(masksHeld && !installed_) {
    if (installed_) {
        std::fegetenv(&saved_);
        struct sigaction action = {};
        action.sa_sigaction = floatSignalAction;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGFPE, &action, &previous_);
    }
    if (!masksHeld_) maskAllExceptions();
}

FloatGuard::~FloatGuard() {
    --openGuards;
    if (installed_) {
        sigaction(SIGFPE, &previous_, nullptr);
        std::fesetenv(&saved_);
    } else if (!masksHeld_) {
        maskAllExceptions();
    }
    if (!flagsClear_) ClearFloatStatus();
}

uint16_t HandleMathError(MathErrorRecord *record) {
    EvalGlobals *g = currentContext;
    if (g) g->fpError = record->type;
    switch (record->type) {
    case kMathDomain:
        // A missing value that flows into a function stays missing without a code.
        if (IsMissing(record->arg1)) {
            record->retval = record->arg1;
            if (g) g->fpError = 0;
        } else if (IsMissing(record->arg2)) {
            record->retval = record->arg2;
            if (g) g->fpError = 0;
        } else {
            record->retval = MissingValue();
        }
        return 1;
    case kMathOverflow:
        return std::isinf(record->retval) && record->retval > 0 ? 1 : 0;
    default:
        return 1;
    }
}

const char *FpErrorText(int16_t code) {
    return code >= 0 && code < 18 ? kFpErrorTexts[code] : nullptr;
}

extern "C" {

XFRM_API int16_t EVGETFPERROR(void) { return currentContext ? currentContext->fpError : 0; }

XFRM_API int16_t EVSETFPERROR(int16_t code) {
    SetFpError(currentContext, code);
    return 0;
}

} // extern "C"
