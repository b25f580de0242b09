// The save question as an export. The editor answers it once it is part of the library;
// until then there is no edited text to lose.
#include "frame/globals.h"

extern "C" XFRM_API uint16_t EVQUERYSAVE(uint16_t contextId) { return AskSaveQuestion(contextId); }
