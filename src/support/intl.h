// International settings (language, separators, leading zero) and the language catalogs:
// data files of message texts that stand in for a language resource library.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// Reasons given in the failure message when a language catalog cannot be used, numbered
// like the desktop system's library load errors.
enum : uint16_t {
    kCatalogNotFound = 2,  // no file of that name in the catalog folders
    kCatalogNoMemory = 8,  // no memory (or no free catalog slot) for it
    kCatalogMalformed = 11 // a bad line, a missing or unusable message, a truncated file
};

// Chooses the language from the settings and loads its catalog, baseName "." code in
// capitals. Answers fallback when none is needed ("enu", no language) or when it cannot be
// used; the latter after a box (caption captionId, text failureId with the file name and
// the reason, texts from fallback, with helpTopic).
ModuleHandle LoadLanguageLibrary(ModuleHandle fallback, const char *baseName,
                                 uint16_t captionId, uint16_t failureId, uint32_t helpTopic);
// Releases a module that LoadLanguageLibrary loaded; any other module is left alone.
void FreeLanguageLibrary(ModuleHandle module);

// The list and decimal separators: the character, or 0 when the setting is not exactly
// one character long; the setting is also copied into buf (size characters, always
// terminated) when buf is given. Read on first use and kept.
char ListSeparator(char *buf, int size);
char DecimalSeparator(char *buf, int size);
// "iLzero": a "0" before the decimal separator of a number below 1. Read on first use.
bool LeadingZero();

// Forgets the settings read so far; the next use reads them again.
void ForgetIntlSettings();

// What the desktop's set-up would have written into WIN.INI [Intl] for the user's locale:
// "sDecimal", "sList", "iLzero" and "sLanguage". Copies it into buf and answers true, or
// false for any other key.
bool LocaleIntlDefault(const char *key, char *buf, int size);
// The three-letter language code of a locale name: "de_DE.UTF-8" gives "deu"; "C",
// "POSIX" and languages not in the table give "enu".
const char *LanguageCodeForLocale(const char *localeName);

// ---- Catalogs (the loader under LoadLanguageLibrary) ----

// Full path of the catalog fileName in the catalog folders (the settings folder, then the
// program's data folders), or "" when there is none.
std::string FindCatalogFile(const char *fileName);
// Loads a catalog file and registers it as a module (*moduleOut). 0, or one of the
// reasons above; loading the same file again shares the module until every load is
// released with FreeLanguageLibrary.
uint16_t LoadCatalogFile(const char *path, ModuleHandle *moduleOut);
