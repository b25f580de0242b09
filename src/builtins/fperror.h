// Floating-point error recording: the context's fpError, the status check after every
// evaluated node, the floating-point signal handler and the mathematics library's hook.
#pragma once

#include <csignal>
#include <cfenv>
#include <cstdint>

#include "state/globals.h"

// Stores code - 122 for codes from 129 on, else the code, in g's fpError (null g: nothing).
void SetFpError(EvalGlobals *g, int16_t code);

// Reads the status flags without clearing them and records at most one code: overflow
// (10), else zero-divide (9), else invalid (7). With none of the three set it clears the
// flags. Denormal, underflow and inexact are ignored.
void CheckFloatStatus(EvalGlobals *g);

// The status and control words are read and written directly: the calls of <cfenv>
// rewrite the whole x87 environment, which is slow, and these run at every node.
#if !defined(__x86_64__)
#error "the evaluator's floating-point checks are written for the x87 unit and SSE of x86-64"
#endif

// Reads both status words (the x87 read waits for the unit's pending operations).
inline void ReadFloatStatus(uint16_t *x87, uint32_t *sse) {
    __asm__ volatile("fnstsw %0" : "=am"(*x87));
    __asm__ volatile("stmxcsr %0" : "=m"(*sse));
}

// The flags the status check records a code for.
constexpr int kRecordedFloatFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

// The exception flags raised on either unit, left as they are.
inline int RaisedFloatFlags() {
    uint16_t x87;
    uint32_t sse;
    ReadFloatStatus(&x87, &sse);
    return (x87 | sse) & FE_ALL_EXCEPT;
}

// Clears the exception flags of the status words just read, touching only a unit whose
// flags are up.
inline void ClearFloatFlags(uint16_t x87, uint32_t sse) {
    if (x87 & FE_ALL_EXCEPT) __asm__ volatile("fnclex");
    if (sse & FE_ALL_EXCEPT) {
        sse &= ~uint32_t{FE_ALL_EXCEPT};
        __asm__ volatile("ldmxcsr %0" : : "m"(sse));
    }
}

// Clears the floating-point status flags (x87 and SSE).
inline void ClearFloatStatus() {
    uint16_t x87;
    uint32_t sse;
    ReadFloatStatus(&x87, &sse);
    ClearFloatFlags(x87, sse);
}

// The floating-point signal: records subcode - 122 in the current context. The handler
// installed for an evaluation also masks every exception in the interrupted state, so the
// faulting operation gives its masked result and the evaluation goes on.
void HandleFloatSignal(int16_t signal, int16_t subcode);

// The floating-point state of one evaluation, for the guard's scope: exceptions masked,
// the signal handled; at its end the handler and the saved environment come back, with
// the status flags cleared. Guards nest: an inner one finds the handler installed and
// leaves it to the outer one.
class FloatGuard {
public:
    // masksHeld: the caller knows that nothing since the outer guard began can have
    // unmasked an exception (no code of the host's has run), so a nested guard need not
    // mask them again; it still clears the flags at its end.
    explicit FloatGuard(bool masksHeld = false);
    ~FloatGuard();
    // The flags are known to be clear (a nested guard that keeps the masks then ends
    // without touching the unit).
    void keepFlags() { flagsClear_ = masksHeld_; }
    FloatGuard(const FloatGuard &) = delete;
    FloatGuard &operator=(const FloatGuard &) = delete;

private:
    std::fenv_t saved_;
    struct sigaction previous_;
    bool installed_; // the outermost guard: it saved the state and puts it back
    bool masksHeld_;
    bool flagsClear_ = false;
};

// The error record of the mathematics library's hook.
enum MathErrorType : int16_t {
    kMathDomain = 1,
    kMathSingularity = 2,
    kMathOverflow = 3,
    kMathUnderflow = 4,
    kMathTotalLoss = 5,
    kMathPartialLoss = 6,
};
struct MathErrorRecord {
    int16_t type;     // MathErrorType
    const char *name; // the failing function
    long double arg1;
    long double arg2;
    long double retval; // the proposed result; the hook may change it
};

// The hook: non-zero means handled (the function returns retval silently), 0 leaves the
// error to the library's default handling (its own result).
uint16_t HandleMathError(MathErrorRecord *record);

// The constant text of an fpError code 0..17; null for other codes.
const char *FpErrorText(int16_t code);
