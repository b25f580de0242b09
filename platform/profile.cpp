// Settings files: INI files in the settings folder, read afresh on every call (they are
// tiny) and rewritten whole through a temporary file and a rename.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

// Larger files are not settings files; they are treated as unreadable.
constexpr off_t kMaxSettingsFileSize = 64L * 1024 * 1024;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// ---- Reading ----

// A line without its '\n'.
std::string_view lineContent(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return line;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key
    std::string_view value; // key lines only, quotes removed
};

// "[name]", "key=value"; comments, blank and malformed lines are Other.
ParsedLine parseLine(std::string_view line) {
    ParsedLine parsed;
    std::string_view t = trim(lineContent(line));
    if (t.empty() || t.front() == ';') return parsed;
    if (t.front() == '[') {
        std::size_t close = t.find(']');
        if (close == std::string_view::npos) return parsed;
        parsed.kind = LineKind::Section;
        parsed.name = trim(t.substr(1, close - 1));
        return parsed;
    }
    std::size_t equals = t.find('=');
    if (equals == std::string_view::npos) return parsed;
    std::string_view key = trim(t.substr(0, equals));
    if (key.empty()) return parsed;
    std::string_view value = trim(t.substr(equals + 1));
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    parsed.kind = LineKind::Key;
    parsed.name = key;
    parsed.value = value;
    return parsed;
}

// One line of a file with its line end, in file order.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

enum class ReadResult { Ok, Missing, Failed };

// A settings file too large to be one is ignored, and said so on standard error once:
// settings are read afresh on every call.
ReadResult refuseAsTooLarge(const std::string &path) {
    static std::set<std::string> warned;
    if (warned.insert(path).second)
        std::fprintf(stderr, "warning: the settings file %s is larger than 64 MiB and is ignored\n",
                     path.c_str());
    return ReadResult::Failed;
}

// The whole file; Missing when it does not exist, Failed when it cannot be read or is not
// a regular file of sensible size.
ReadResult readWholeFile(const std::string &path, std::string &text) {
    text.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (info.st_size > kMaxSettingsFileSize) {
        ::close(fd);
        return refuseAsTooLarge(path);
    }
    text.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            text.clear();
            return ReadResult::Failed;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > static_cast<std::size_t>(kMaxSettingsFileSize)) {
            ::close(fd);
            text.clear();
            return refuseAsTooLarge(path);
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

// The first value of key in any section of that name, in file order.
bool findValue(std::string_view text, std::string_view section, std::string_view key,
               std::string_view &value) {
    bool inSection = false;
    for (std::string_view line : splitLines(text)) {
        ParsedLine parsed = parseLine(line);
        if (parsed.kind == LineKind::Section) {
            inSection = equalsIgnoringCase(parsed.name, section);
        } else if (parsed.kind == LineKind::Key && inSection &&
                   equalsIgnoringCase(parsed.name, key)) {
            value = parsed.value;
            return true;
        }
    }
    return false;
}

std::string homeFolder() {
    if (const char *home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return ".";
}

bool exists(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A bare name is looked for in the settings folder, first as spelt, then ignoring case;
// anything with a '/' is a path.
std::string resolvePath(const char *file) {
    if (!file || !*file) return std::string();
    if (std::strchr(file, '/')) return file;
    std::string folder = SettingsFolder();
    std::string exact = folder + "/" + file;
    if (exists(exact)) return exact;
    std::string match;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (struct dirent *entry = ::readdir(dir)) {
            if (equalsIgnoringCase(entry->d_name, file)) {
                match = folder + "/" + entry->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    return match.empty() ? exact : match;
}

// Copies value (up to its first NUL) into buf; returns the length copied.
int copyOut(std::string_view value, char *buf, int size) {
    std::size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    std::size_t length = value.size() < static_cast<std::size_t>(size - 1)
                             ? value.size()
                             : static_cast<std::size_t>(size - 1);
    std::memcpy(buf, value.data(), length);
    buf[length] = '\0';
    return static_cast<int>(length);
}

// The value of a key as text, or false when the file, section or key is missing.
bool lookUp(const char *file, const char *section, const char *key, std::string &text,
            std::string_view &value) {
    if (!section || !key) return false;
    std::string path = resolvePath(file);
    if (path.empty() || readWholeFile(path, text) != ReadResult::Ok) return false;
    return findValue(text, section, key, value);
}

// ---- Writing ----

bool hasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool validSection(std::string_view s) {
    return !s.empty() && trim(s) == s && !hasLineEnd(s) && s.find(']') == std::string_view::npos;
}

bool validKey(std::string_view s) {
    return !s.empty() && trim(s) == s && !hasLineEnd(s) && s.find('=') == std::string_view::npos &&
           s.front() != ';' && s.front() != '[';
}

// The value as written: quoted when the reader would otherwise trim or unquote it.
std::string valueText(std::string_view value) {
    bool quote = !value.empty() && (isBlank(value.front()) || isBlank(value.back()));
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) quote = true;
    if (!quote) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

bool makeFolders(const std::string &folder) {
    if (folder.empty()) return true;
    std::string partial;
    std::size_t position = 0;
    while (position <= folder.size()) {
        std::size_t slash = folder.find('/', position);
        if (slash == std::string::npos) slash = folder.size();
        partial = folder.substr(0, slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        position = slash + 1;
    }
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Replaces the file by text: a temporary file beside it, then a rename.
bool replaceFile(const std::string &path, std::string_view text) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (slash != std::string::npos && !makeFolders(folder)) return false;
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    struct stat info;
    mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// The text with the key set (value not null) or removed. Only the first key of that
// name in the sections of that name is replaced, as only it is read; a new key goes after
// the last non-blank line of the first such section, or into a new section at the end.
// False when nothing changes.
bool editText(std::string_view text, std::string_view section, std::string_view key,
              const char *value, std::string &edited) {
    const std::string lineEnd = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string keyLine;
    if (value) keyLine = std::string(key) + "=" + valueText(value) + lineEnd;

    std::vector<std::string> out;
    bool inSection = false;
    bool inFirstSection = false;
    bool sectionSeen = false;
    std::size_t insertAt = 0; // in out; valid once sectionSeen
    bool changed = false;
    bool written = false;
    for (std::string_view line : splitLines(text)) {
        ParsedLine parsed = parseLine(line);
        if (parsed.kind == LineKind::Section) {
            inSection = equalsIgnoringCase(parsed.name, section);
            inFirstSection = inSection && !sectionSeen;
            out.emplace_back(line);
            if (inFirstSection) {
                sectionSeen = true;
                insertAt = out.size();
            }
            continue;
        }
        if (inSection && parsed.kind == LineKind::Key && equalsIgnoringCase(parsed.name, key)) {
            if (!value) {
                changed = true;
                continue;
            }
            if (!written) {
                out.push_back(keyLine);
                written = changed = true;
                if (inFirstSection) insertAt = out.size();
                continue;
            }
        }
        out.emplace_back(line);
        if (inFirstSection && !trim(lineContent(line)).empty()) insertAt = out.size();
    }

    if (value && !written) {
        changed = true;
        auto terminate = [&](std::size_t index) {
            if (!out[index].empty() && out[index].back() != '\n') out[index] += lineEnd;
        };
        if (sectionSeen) {
            terminate(insertAt - 1);
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), keyLine);
        } else {
            if (!out.empty()) {
                terminate(out.size() - 1);
                if (!trim(lineContent(out.back())).empty()) out.push_back(lineEnd);
            }
            out.push_back("[" + std::string(section) + "]" + lineEnd);
            out.push_back(keyLine);
        }
    }
    if (!changed) return false;
    edited.clear();
    for (const std::string &line : out) edited += line;
    return true;
}

} // namespace

// ---- Settings folder ----

std::string SettingsFolder() {
    if (const char *dir = std::getenv("XFRM_SETTINGS_DIR"); dir && *dir) return dir;
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/xfrm";
    return homeFolder() + "/.config/xfrm";
}

std::string SettingsFile(const char *name) {
    return SettingsFolder() + "/" + (name ? name : "");
}

// ---- Reading keys ----

int GetProfileString(const char *file, const char *section, const char *key,
                     const char *defaultValue, char *buf, int size) {
    if (!buf || size <= 0) return 0;
    std::string text;
    std::string_view value;
    if (lookUp(file, section, key, text, value)) return copyOut(value, buf, size);
    return copyOut(defaultValue ? defaultValue : "", buf, size);
}

int GetProfileInt(const char *file, const char *section, const char *key, int defaultValue) {
    std::string text;
    std::string_view value;
    if (!lookUp(file, section, key, text, value)) return defaultValue;
    std::string number(value.substr(0, value.find('\0')));
    errno = 0;
    char *end = nullptr;
    long parsed = std::strtol(number.c_str(), &end, 10);
    if (end == number.c_str()) return defaultValue;
    if (parsed > INT_MAX) return INT_MAX;
    if (parsed < INT_MIN) return INT_MIN;
    return static_cast<int>(parsed);
}

// ---- Writing keys ----

bool WriteProfileString(const char *file, const char *section, const char *key,
                        const char *value) {
    if (!file || !*file || !section || !key || !validSection(section) || !validKey(key))
        return false;
    if (value && hasLineEnd(value)) return false;
    std::string path = resolvePath(file);
    // A linked settings file is rewritten where it really lives.
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    std::string text;
    if (readWholeFile(path, text) == ReadResult::Failed) return false;
    std::string edited;
    if (!editText(text, section, key, value, edited)) return true;
    return replaceFile(path, edited);
}

// ---- The system file ----

int GetWinIniString(const char *section, const char *key, const char *defaultValue,
                    char *buf, int size) {
    return GetProfileString("win.ini", section, key, defaultValue, buf, size);
}

int GetWinIniInt(const char *section, const char *key, int defaultValue) {
    return GetProfileInt("win.ini", section, key, defaultValue);
}
