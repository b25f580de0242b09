// International settings and the language catalogs: the WIN.INI [Intl] readers with their
// defaults from the user's locale, the catalog loader, and the choice of the language.
#include "support/intl.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "resources/messages.h"
#include "support/heap.h"
#include "support/messagebox.h"

namespace {

void copyText(const char *text, char *buf, int size) {
    if (!buf || size <= 0) return;
    std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(buf, text, length);
    buf[length] = '\0';
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// ============================================================================
// Defaults from the user's locale
// ============================================================================

// One code per language: catalogs exist per language, and a country's own code (such as
// "des") can still be given in WIN.INI and mapped through VELMOR.INI.
struct LanguageRow {
    const char *language; // ISO 639-1
    const char *code;
};
constexpr LanguageRow kLanguages[] = {
    {"cs", "csy"}, {"da", "dan"}, {"de", "deu"}, {"el", "ell"}, {"en", "enu"},
    {"es", "esp"}, {"fi", "fin"}, {"fr", "fra"}, {"hu", "hun"}, {"is", "isl"},
    {"it", "ita"}, {"ja", "jpn"}, {"nb", "nor"}, {"nl", "nld"}, {"nn", "non"},
    {"no", "nor"}, {"pl", "plk"}, {"pt", "ptg"}, {"ru", "rus"}, {"sk", "sky"},
    {"sv", "sve"}, {"tr", "trk"},
};

// The locale name that governs messages, as setlocale(LC_MESSAGES, "") would take it.
const char *messagesLocaleName() {
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && value[0]) return value;
    }
    return "C";
}

// The user's decimal point, read without touching the process locale.
std::string localeRadix() {
    std::string radix = ".";
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (numeric) {
        const char *point = nl_langinfo_l(RADIXCHAR, numeric);
        if (point && point[0]) radix = point;
        freelocale(numeric);
    }
    return radix;
}

// ============================================================================
// Settings readers
// ============================================================================

struct IntlSettings {
    bool listRead, decimalRead, leadingZeroRead;
    char list[8];    // "sList", at most 7 characters
    char decimal[8]; // "sDecimal", at most 7 characters
    bool leadingZero;
};
IntlSettings settings;

// A newline cannot stand in a settings line, so it marks a key that is missing.
constexpr const char *kMissing = "\n";

// WIN.INI [Intl] key into buf, or the locale's default when the key is missing.
void readIntlKey(const char *key, char *buf, int size) {
    GetWinIniString("Intl", key, kMissing, buf, size);
    if (std::strcmp(buf, kMissing) == 0) LocaleIntlDefault(key, buf, size);
}

char separatorAnswer(const char *setting, char *buf, int size) {
    copyText(setting, buf, size);
    return std::strlen(setting) == 1 ? setting[0] : '\0';
}

} // namespace

bool LocaleIntlDefault(const char *key, char *buf, int size) {
    if (!key) return false;
    if (equalsIgnoringCase(key, "sDecimal")) {
        copyText(localeRadix().c_str(), buf, size);
    } else if (equalsIgnoringCase(key, "sList")) {
        copyText(localeRadix() == "." ? "," : ";", buf, size);
    } else if (equalsIgnoringCase(key, "iLzero")) {
        copyText("1", buf, size);
    } else if (equalsIgnoringCase(key, "sLanguage")) {
        copyText(LanguageCodeForLocale(messagesLocaleName()), buf, size);
    } else {
        return false;
    }
    return true;
}

const char *LanguageCodeForLocale(const char *localeName) {
    if (!localeName) return "enu";
    std::string_view name = localeName;
    std::size_t end = name.find_first_of("_.@");
    std::string_view language = name.substr(0, end);
    for (const LanguageRow &row : kLanguages)
        if (equalsIgnoringCase(language, row.language)) return row.code;
    return "enu"; // C, POSIX, and everything the table does not know
}

char ListSeparator(char *buf, int size) {
    if (!settings.listRead) {
        readIntlKey("sList", settings.list, sizeof settings.list);
        settings.listRead = true;
    }
    return separatorAnswer(settings.list, buf, size);
}

char DecimalSeparator(char *buf, int size) {
    if (!settings.decimalRead) {
        readIntlKey("sDecimal", settings.decimal, sizeof settings.decimal);
        settings.decimalRead = true;
    }
    return separatorAnswer(settings.decimal, buf, size);
}

bool LeadingZero() {
    if (!settings.leadingZeroRead) {
        char fallback[4];
        LocaleIntlDefault("iLzero", fallback, sizeof fallback);
        settings.leadingZero = GetWinIniInt("Intl", "iLzero", std::atoi(fallback)) != 0;
        settings.leadingZeroRead = true;
    }
    return settings.leadingZero;
}

void ForgetIntlSettings() { settings = IntlSettings{}; }

// ============================================================================
// Catalogs
// ============================================================================
//
// A catalog is a text file of "id<TAB>text" lines, every line ended by a newline (a CR
// before it is dropped). Blank lines and lines starting with "#" are comments. Texts may
// use the escapes \n, \t and \\; their bytes are kept as they are. A catalog must carry
// every message of the library's own table, each with the same printf conversions, so
// that a translated text can never take arguments the library does not pass.

namespace {

constexpr std::size_t kMaxCatalogSize = 1 << 20;
constexpr std::size_t kMaxTextLength = 2047; // what a message box can hold
constexpr int kCatalogSlots = 4;

struct CatalogEntry {
    uint16_t id;
    uint32_t offset; // of the text in the catalog's text area
};

struct Catalog {
    ModuleHandle module; // 0 = slot free
    int uses;
    char path[PATH_MAX];
    void *block; // entries, then the texts; one LibAlloc block
    const CatalogEntry *entries;
    std::size_t count; // sorted by id
    const char *texts;
};
Catalog catalogs[kCatalogSlots];

const char *catalogText(const Catalog &catalog, uint16_t id) {
    const CatalogEntry *end = catalog.entries + catalog.count;
    const CatalogEntry *found = std::lower_bound(
        catalog.entries, end, id,
        [](const CatalogEntry &entry, uint16_t wanted) { return entry.id < wanted; });
    return found != end && found->id == id ? catalog.texts + found->offset : nullptr;
}

// A module's message lookup takes only the id, so each slot has its own.
template <int Slot> const char *slotMessage(uint16_t id) {
    return catalogs[Slot].module ? catalogText(catalogs[Slot], id) : nullptr;
}
constexpr MessageLookup kLookups[] = {slotMessage<0>, slotMessage<1>, slotMessage<2>,
                                      slotMessage<3>};
static_assert(std::size(kLookups) == kCatalogSlots);

// Reads a regular file of at most kMaxCatalogSize bytes. 0 or a reason.
uint16_t readCatalog(const char *path, std::string &bytes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return kCatalogNotFound;
    struct stat info;
    uint16_t reason = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        reason = kCatalogNotFound;
    else if (static_cast<std::size_t>(info.st_size) > kMaxCatalogSize)
        reason = kCatalogMalformed;
    char chunk[4096];
    while (reason == 0) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = kCatalogMalformed;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxCatalogSize) reason = kCatalogMalformed;
    }
    ::close(fd);
    return reason;
}

// The printf conversions of a text, "%%" left out, each as written ("%02d").
std::string conversions(const char *text) {
    std::string found;
    for (const char *p = text; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char *start = p++;
        while (*p && std::strchr("-+ #0123456789.*$hlLqjzt", *p)) ++p;
        if (!*p) return found + std::string(start) + '\x01'; // unfinished: never matches
        found.append(start, static_cast<std::size_t>(p - start + 1));
        found += '\x01';
    }
    return found;
}

struct ParsedText {
    uint16_t id;
    std::string text;
};

// Decodes one "id<TAB>text" line (without its newline). False for a malformed line.
bool parseLine(std::string_view line, ParsedText &out) {
    std::size_t digits = 0;
    unsigned long id = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        id = id * 10 + static_cast<unsigned long>(line[digits] - '0');
        if (++digits > 5 || id > 0xFFFF) return false;
    }
    if (digits == 0 || digits >= line.size() || line[digits] != '\t') return false;
    out.id = static_cast<uint16_t>(id);
    out.text.clear();
    for (std::size_t i = digits + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\') {
            if (++i == line.size()) return false;
            switch (line[i]) {
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            case '\\': c = '\\'; break;
            default: return false;
            }
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            return false;
        }
        out.text += c;
    }
    return out.text.size() <= kMaxTextLength;
}

// Parses a whole catalog into sorted texts. 0 or kCatalogMalformed.
uint16_t parseCatalog(std::string_view bytes, std::vector<ParsedText> &texts) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!bytes.empty() && bytes.back() != '\n') return kCatalogMalformed; // truncated
    while (!bytes.empty()) {
        std::size_t newline = bytes.find('\n');
        std::string_view line = bytes.substr(0, newline);
        bytes.remove_prefix(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        ParsedText parsed;
        if (!parseLine(line, parsed)) return kCatalogMalformed;
        // A text that would write through its arguments is refused, whatever its id.
        if (conversions(parsed.text.c_str()).find("n\x01") != std::string::npos)
            return kCatalogMalformed;
        texts.push_back(std::move(parsed));
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const ParsedText &a, const ParsedText &b) { return a.id < b.id; });
    for (std::size_t i = 1; i < texts.size(); ++i)
        if (texts[i - 1].id == texts[i].id) return kCatalogMalformed;
    for (const MessageEntry &own : LibraryMessageTable()) {
        auto found = std::lower_bound(
            texts.begin(), texts.end(), own.id,
            [](const ParsedText &entry, uint16_t wanted) { return entry.id < wanted; });
        if (found == texts.end() || found->id != own.id) return kCatalogMalformed;
        if (conversions(found->text.c_str()) != conversions(own.text)) return kCatalogMalformed;
    }
    return 0;
}

// The folder of the file this code was loaded from (the library, or a program that links
// it statically), or "".
std::string ownFolder() {
    Dl_info info;
    std::string file;
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) && info.dli_fname)
        file = info.dli_fname;
    char resolved[PATH_MAX];
    if (file.empty() || !realpath(file.c_str(), resolved)) {
        ssize_t n = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return "";
        resolved[n] = '\0';
    }
    file = resolved;
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "" : file.substr(0, slash);
}

// The folders searched for catalogs, in order; only absolute ones, so the current
// directory is never searched.
std::vector<std::string> catalogFolders() {
    std::vector<std::string> folders;
    auto add = [&folders](std::string folder) {
        if (folder.empty() || folder[0] != '/') return;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    };
    add(SettingsFolder());
#ifdef XFRM_DATA_DIR
    add(XFRM_DATA_DIR);
#endif
    if (std::string own = ownFolder(); !own.empty()) add(own + "/../share/xfrm");
    return folders;
}

bool isCatalogCode(std::string_view code) {
    if (code.empty()) return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

std::string FindCatalogFile(const char *fileName) {
    if (!fileName || !fileName[0] || std::strchr(fileName, '/')) return "";
    for (const std::string &folder : catalogFolders()) {
        std::string candidate = folder + "/" + fileName;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
    }
    return "";
}

uint16_t LoadCatalogFile(const char *path, ModuleHandle *moduleOut) {
    *moduleOut = 0;
    char resolved[PATH_MAX];
    if (!path || !realpath(path, resolved)) return kCatalogNotFound;
    for (Catalog &catalog : catalogs) {
        if (catalog.module && std::strcmp(catalog.path, resolved) == 0) {
            ++catalog.uses;
            *moduleOut = catalog.module;
            return 0;
        }
    }
    int slot = 0;
    while (slot < kCatalogSlots && catalogs[slot].module) ++slot;
    if (slot == kCatalogSlots) return kCatalogNoMemory;

    std::string bytes;
    if (uint16_t reason = readCatalog(resolved, bytes)) return reason;
    std::vector<ParsedText> texts;
    if (uint16_t reason = parseCatalog(bytes, texts)) return reason;

    std::size_t textBytes = 0;
    for (const ParsedText &t : texts) textBytes += t.text.size() + 1;
    std::size_t entryBytes = texts.size() * sizeof(CatalogEntry);
    void *block = LibAlloc(entryBytes + textBytes);
    if (!block) return kCatalogNoMemory;
    auto *entries = static_cast<CatalogEntry *>(block);
    char *area = static_cast<char *>(block) + entryBytes;
    uint32_t offset = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        entries[i] = CatalogEntry{texts[i].id, offset};
        std::memcpy(area + offset, texts[i].text.c_str(), texts[i].text.size() + 1);
        offset += static_cast<uint32_t>(texts[i].text.size() + 1);
    }

    Catalog &catalog = catalogs[slot];
    catalog = Catalog{};
    std::strcpy(catalog.path, resolved);
    catalog.block = block;
    catalog.entries = entries;
    catalog.count = texts.size();
    catalog.texts = area;
    catalog.uses = 1;
    catalog.module = RegisterModule(resolved, kLookups[slot]);
    if (!catalog.module) {
        LibFree(block);
        catalog = Catalog{};
        return kCatalogNoMemory;
    }
    *moduleOut = catalog.module;
    return 0;
}

void FreeLanguageLibrary(ModuleHandle module) {
    if (module == 0) return;
    for (Catalog &catalog : catalogs) {
        if (catalog.module != module) continue;
        if (--catalog.uses > 0) return;
        UnregisterModule(catalog.module);
        LibFree(catalog.block);
        catalog = Catalog{};
        return;
    }
}

// ============================================================================
// Choosing the language
// ============================================================================

ModuleHandle LoadLanguageLibrary(ModuleHandle fallback, const char *baseName,
                                 uint16_t captionId, uint16_t failureId, uint32_t helpTopic) {
    // The language: WIN.INI, else VELMOR.INI; a WIN.INI without the key stands for the
    // entry the desktop's set-up would have written from the locale.
    char code[4];
    GetWinIniString("Intl", "sLanguage", kMissing, code, sizeof code);
    bool winIniHasKey = std::strcmp(code, kMissing) != 0;
    if (!winIniHasKey) code[0] = '\0';
    if (!code[0]) GetProfileString("VELMOR.INI", "Intl", "sLanguage", "", code, sizeof code);
    if (!code[0] && !winIniHasKey) LocaleIntlDefault("sLanguage", code, sizeof code);
    if (!code[0]) return fallback;

    char mapped[4];
    GetProfileString("VELMOR.INI", "Intl", code, code, mapped, sizeof mapped);
    if (equalsIgnoringCase(mapped, "enu")) return fallback;

    std::string fileName = baseName ? baseName : "";
    fileName += '.';
    for (const char *p = mapped; *p; ++p) fileName += upperAscii(*p);

    uint16_t reason = kCatalogNotFound;
    ModuleHandle module = 0;
    if (isCatalogCode(mapped)) {
        std::string path = FindCatalogFile(fileName.c_str());
        if (!path.empty()) reason = LoadCatalogFile(path.c_str(), &module);
    }
    if (reason == 0) return module;

    SetStringModuleOnce(fallback);
    QRMessageBox(0, MessageIdText(captionId), kAlwaysShowAnswer1, MB_OK | MB_ICONHAND, helpTopic,
                 MessageIdText(failureId), fileName.c_str(), static_cast<unsigned>(reason));
    return fallback;
}
