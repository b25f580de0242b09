// The angle unit setting that the trigonometric built-ins obey.
#include "builtins/trig_units.h"

#include "errors/error_record.h"

uint16_t GetTrigUnits(const EvalGlobals *g) {
    if (g->trigFactor == static_cast<long double>(kRadiansFactor)) return TRIG_RADIANS;
    if (g->trigFactor == static_cast<long double>(kDegreesFactor)) return TRIG_DEGREES;
    return TRIG_GRADS;
}

// 0 for a known unit; any other code falls back to radians and gives 3 (nothing recorded).
extern "C" XFRM_API uint16_t EVSETTRIGUNITS(uint16_t units) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    switch (units) {
    case TRIG_DEGREES:
        g->trigUnits = TRIG_DEGREES;
        g->trigFactor = kDegreesFactor;
        return 0;
    case TRIG_GRADS:
        g->trigUnits = TRIG_GRADS;
        g->trigFactor = kGradFactor;
        return 0;
    case TRIG_RADIANS:
        g->trigUnits = TRIG_RADIANS;
        g->trigFactor = kRadiansFactor;
        return 0;
    default:
        g->trigUnits = TRIG_RADIANS;
        g->trigFactor = kRadiansFactor;
        return 3;
    }
}
