// A fixture with a fresh settings folder and a fixed locale environment (LC_ALL=C), so
// that international settings come only from what a test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/intl.h"

// Gives each test its own settings folder and a known locale, then puts the environment back.
// SetUp saves the variables before changing them, and the cached settings are dropped at both ends
// so that no value passes from one test to the next. Tests write entries or files through the
// helpers, which must happen before the code under test first reads a setting.
class IntlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "xfrm-intl-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        for (const char *name : kVariables) {
            const char *value = std::getenv(name);
            // Kept in the order of kVariables, since TearDown pairs them by index; nullopt records
            // a variable that was not set, which differs from an empty one.
            saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XFRM_SETTINGS_DIR", folder.c_str(), 1);
        unsetenv("LC_MESSAGES");
        unsetenv("LC_NUMERIC");
        unsetenv("LANG");
        setenv("LC_ALL", "C", 1);
        ForgetIntlSettings();
    }

    void TearDown() override {
        ForgetIntlSettings();
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved[i])
                setenv(kVariables[i], saved[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        // The error_code overload reports a failed removal without throwing.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void winIni(const char *key, const char *value) {
        ASSERT_TRUE(WriteProfileString("win.ini", "Intl", key, value));
    }
    void velmorIni(const char *key, const char *value) {
        ASSERT_TRUE(WriteProfileString("VELMOR.INI", "Intl", key, value));
    }
    // Writes a file of the settings folder byte for byte; returns its path.
    std::string writeFile(const std::string &name, const std::string &bytes) {
        // The name may include a subfolder, but that has to exist already.
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string folder;

private:
    static constexpr const char *kVariables[] = {"XFRM_SETTINGS_DIR", "LC_ALL", "LC_MESSAGES",
                                                 "LC_NUMERIC", "LANG"};
    std::vector<std::optional<std::string>> saved;
};
