// International settings: the separator and leading-zero readers, and the defaults taken
// from the user's locale when WIN.INI has no entry.
#include <clocale>
#include <locale.h>

#include <string>

#include "support/intl_fixture.h"

namespace {

// Checks the readers of the separators and the leading zero against WIN.INI entries, and the
// defaults derived from the locale where an entry is missing. The readers keep what they have read
// until ForgetIntlSettings is called, so tests write their settings first, while LocaleIntlDefault
// is asked again after each change of the environment. Tests that need a locale's own data first
// probe whether it is installed.
bool localeExists(const char *name) {
    // newlocale builds a separate object and leaves the process locale as it was; null means that
    // the name is not available.
    locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!probe) return false;
    freelocale(probe);
    return true;
}

std::string localeDefault(const char *key) {
    // The preset text would show up in the comparison if the call answered true without filling
    // the buffer.
    char buf[16] = "unchanged";
    EXPECT_TRUE(LocaleIntlDefault(key, buf, sizeof buf)) << key;
    return buf;
}

using IntlSettings = IntlTest;

TEST_F(IntlSettings, SeparatorsComeFromWinIni) {
    winIni("sDecimal", ",");
    winIni("sList", ";");
    char decimal[8], list[8];
    EXPECT_EQ(DecimalSeparator(decimal, sizeof decimal), ',');
    EXPECT_EQ(ListSeparator(list, sizeof list), ';');
    EXPECT_STREQ(decimal, ",");
    EXPECT_STREQ(list, ";");
    EXPECT_EQ(DecimalSeparator(nullptr, 0), ','); // no buffer: the character only
}

TEST_F(IntlSettings, LongerSettingAnswersZeroButIsCopied) {
    winIni("sList", "ab");
    winIni("sDecimal", "abcdefghij"); // kept to 7 characters
    char list[8], decimal[16], small[3];
    // The return value can carry just one character, so a setting of two or more answers zero and
    // the caller has to look at the buffer.
    EXPECT_EQ(ListSeparator(list, sizeof list), '\0');
    EXPECT_STREQ(list, "ab");
    EXPECT_EQ(DecimalSeparator(decimal, sizeof decimal), '\0');
    EXPECT_STREQ(decimal, "abcdefg");
    // Three bytes hold two characters and the terminator, so "abcdefg" arrives as "ab".
    DecimalSeparator(small, sizeof small);
    EXPECT_STREQ(small, "ab");
}

TEST_F(IntlSettings, EmptySettingAnswersZero) {
    winIni("sList", "");
    char list[8] = "x";
    EXPECT_EQ(ListSeparator(list, sizeof list), '\0');
    EXPECT_STREQ(list, "");
}

TEST_F(IntlSettings, ReadOnceUntilForgotten) {
    winIni("sDecimal", ",");
    winIni("iLzero", "0");
    EXPECT_EQ(DecimalSeparator(nullptr, 0), ',');
    EXPECT_FALSE(LeadingZero());
    // The files now differ from what was read, yet the old answers stay until the cache is dropped
    // below.
    winIni("sDecimal", ".");
    winIni("iLzero", "1");
    EXPECT_EQ(DecimalSeparator(nullptr, 0), ',');
    EXPECT_FALSE(LeadingZero());
    ForgetIntlSettings();
    EXPECT_EQ(DecimalSeparator(nullptr, 0), '.');
    EXPECT_TRUE(LeadingZero());
}

TEST_F(IntlSettings, MissingKeysTakeTheLocaleDefaults) {
    // LC_ALL=C: a full stop, so a comma lists; a leading zero.
    EXPECT_EQ(DecimalSeparator(nullptr, 0), '.');
    EXPECT_EQ(ListSeparator(nullptr, 0), ',');
    EXPECT_TRUE(LeadingZero());
}

TEST_F(IntlSettings, LocaleDefaultsOfTheCLocales) {
    for (const char *name : {"C", "POSIX", "C.UTF-8"}) {
        if (!localeExists(name)) continue;
        SCOPED_TRACE(name);
        setenv("LC_ALL", name, 1);
        EXPECT_EQ(localeDefault("sDecimal"), ".");
        EXPECT_EQ(localeDefault("sList"), ",");
        EXPECT_EQ(localeDefault("iLzero"), "1");
        EXPECT_EQ(localeDefault("sLanguage"), "enu");
    }
    char buf[8];
    // A key without a locale default is reported by false.
    EXPECT_FALSE(LocaleIntlDefault("iCountry", buf, sizeof buf));
}

TEST_F(IntlSettings, GermanLocaleDefaults) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The language code needs only the locale's name, so it is checked before the skip; the
    // separators below need the installed locale data.
    EXPECT_EQ(localeDefault("sLanguage"), "deu"); // from the name alone
    if (!localeExists("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Copied into a string because a later setlocale call may overwrite the storage it returned.
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_EQ(localeDefault("sDecimal"), ",");
    EXPECT_EQ(localeDefault("sList"), ";");
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before); // the process locale is untouched
}

TEST_F(IntlSettings, MessagesLocaleFollowsThePosixPrecedence) {
    // The fixture sets LC_ALL=C, which would win over the others. Each step then adds a stronger
    // variable: LANG, LC_MESSAGES, LC_ALL. With all three gone the answer is "enu".
    unsetenv("LC_ALL");
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(localeDefault("sLanguage"), "fra");
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ(localeDefault("sLanguage"), "deu");
    setenv("LC_ALL", "it_IT", 1);
    EXPECT_EQ(localeDefault("sLanguage"), "ita");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    EXPECT_EQ(localeDefault("sLanguage"), "enu");
}

TEST(LanguageCodes, ForLocaleNames) {
    // The part before '_', '.' or '@' decides, so de_CH.ISO-8859-1 gives "deu". It must match as a
    // whole: "dee" does not count as "de" and falls back to "enu", as do unknown, empty and null
    // names.
    struct Row {
        const char *locale;
        const char *code;
    } rows[] = {
        {"de_DE.UTF-8", "deu"}, {"de", "deu"},       {"de_CH.ISO-8859-1", "deu"},
        {"en_US.UTF-8", "enu"}, {"en_GB", "enu"},    {"fr_FR@euro", "fra"},
        {"es_ES", "esp"},       {"nl_BE", "nld"},    {"sv_SE.UTF-8", "sve"},
        {"C", "enu"},           {"POSIX", "enu"},    {"C.UTF-8", "enu"},
        {"xx_YY", "enu"},       {"", "enu"},         {"dee_DE", "enu"},
    };
    for (const Row &row : rows) EXPECT_STREQ(LanguageCodeForLocale(row.locale), row.code) << row.locale;
    EXPECT_STREQ(LanguageCodeForLocale(nullptr), "enu");
}

} // namespace
