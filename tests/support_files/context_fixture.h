// A test fixture that opens a transform context, selects it and prepares it for scalars,
// and closes it again.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "xfrm.h"

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EVOPENTFCONTEXT(&contextId, kOwner, 0), 0);
        ASSERT_EQ(EVSETTFCONTEXT(0, contextId), 0);
        ASSERT_EQ(EVSETUPFORSCALARS(), 0);
    }
    void TearDown() override {
        EVCLEANUP();
        EVCLOSETFCONTEXT(contextId, 0);
    }

    // The error record as a triple, for compact assertions.
    struct Error {
        int16_t errorClass;
        uint16_t code;
        std::string text;
    };
    static Error lastError() {
        int16_t errorClass = 0;
        uint16_t code = 0;
        const char *text = nullptr;
        EVEXAMINEERROR(&errorClass, &code, &text);
        return {errorClass, code, text ? text : "(null)"};
    }

    static constexpr uint16_t kOwner = 0x1234;
    uint16_t contextId = 0;
};
