// A small host of the transform library: opens a context, records an error, shows it
// and closes the context again.
#include <cstdio>

#include "xfrm.h"

int main() {
    uint16_t context = 0;
    if (EVOPENTFCONTEXT(&context, 1, 1) != 0) return 1;
    EVSETTFCONTEXT(0, context);
    EVSETUPFORSCALARS();
    EVFLAGERROR(3, 33795, "x");
    EVSHOWERROR();
    EVCLOSETFCONTEXT(context, 0);
    std::printf("context %u opened, error shown, context closed\n", context);
    return 0;
}
