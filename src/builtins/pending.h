// Refusal of a built-in whose family is not in this build yet.
#pragma once

#include "errors/error_record.h"

inline uint16_t RefuseBuiltin(const char *name) {
    return static_cast<uint16_t>(FlagError(currentContext, 3, kErrInternal, name));
}
