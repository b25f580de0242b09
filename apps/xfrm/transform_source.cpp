// Loading transform text and bringing it to the editor's form: CR LF line ends.
#include "transform_source.h"

#include <cstring>

#include <sys/stat.h>

#include "apps/common/file_io.h"
#include "library_codes.h"

namespace {

// Sizes are compared with >= against this, so the largest text accepted is 65535 bytes, counted as
// read: a byte-order mark is included, the CRs added later are not.
constexpr std::size_t kTextLimit = 65536; // what a transform file may hold
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The message of a code from the library's message table, "" when it has none.
std::string messageOf(uint16_t code) {
    // The library builds messages from its current error, so code is raised as that error just
    // long enough to read its text, and the error that was pending is put back.
    int16_t savedClass = 0;
    uint16_t savedCode = 0;
    const char *savedText = nullptr;
    EVEXAMINEERROR(&savedClass, &savedCode, &savedText);
    // Copied before the next call, because the library owns the text and may reuse it when a new
    // error is set.
    std::string keptText = savedText ? savedText : "";
    EVAPPFLAGERROR(0, code, nullptr);
    char message[256] = "";
    EVGETERRORVALUES(nullptr, nullptr, nullptr, 0, message, sizeof message, nullptr, 0);
    EVAPPFLAGERROR(savedClass, savedCode, savedText ? keptText.c_str() : nullptr);
    return message;
}

SourceStatus refused(const std::string &name, const std::string &why) {
    return {false, name + ": " + why};
}

// A path that cannot be examined counts as no folder, so the reader that follows reports why it
// fails.
bool isFolder(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The library takes each line up to its first NUL, so a NUL would silently drop the rest
// of its line: such a text is refused at the NUL's place.
SourceStatus refuseNul(const TransformSource &source) {
    // Runs on converted text, where counting LFs counts lines. With lineOffset 1, "ab\r\nc\0d" has
    // its NUL at index 5 and its last line start at 4, giving place 3:2.
    const std::size_t at = source.text.find('\0');
    if (at == std::string::npos) return {};
    std::size_t line = source.lineOffset + 1, lineStart = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (source.text[i] == '\n') ++line, lineStart = i + 1;
    return refused(source.name + ":" + std::to_string(line) + ":" +
                       std::to_string(at - lineStart + 1),
                   "a NUL byte cannot stand in transform text");
}

} // namespace

bool IsTransformFileName(std::string_view name) {
    constexpr std::string_view xfm = ".xfm";
    // Without this test the unsigned subtraction below would wrap for short names.
    if (name.size() < xfm.size()) return false;
    std::string_view tail = name.substr(name.size() - xfm.size());
    for (std::size_t i = 0; i < xfm.size(); ++i)
        if ((tail[i] | 0x20) != xfm[i]) return false;
    return true;
}

namespace {
// The piece after the last line end is emitted too, even when empty, with ended false: "a\n" gives
// "a" ended and "" not ended, so the callers add no line end the text lacked.
template <typename Emit>
void forEachLine(std::string_view text, Emit emit) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        emit(text.substr(start, i - start), true);
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    emit(text.substr(start), false);
}
} // namespace

std::string ToCrLf(std::string_view text) {
    std::string out;
    // Only a guess of one added CR per 16 bytes; the string still grows if lines are shorter.
    out.reserve(text.size() + text.size() / 16 + 2);
    forEachLine(text, [&](std::string_view line, bool ended) {
        out.append(line);
        if (ended) out.append("\r\n");
    });
    return out;
}

std::string ToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachLine(text, [&](std::string_view line, bool ended) {
        out.append(line);
        if (ended) out.push_back('\n');
    });
    return out;
}

SourceStatus LoadTransformFile(const std::string &path, TransformSource *out) {
    *out = TransformSource{};
    out->name = path == "-" ? kStandardInputName : path;
    if (path != "-" && isFolder(path)) return refused(out->name, "is a folder");
    if (path != "-" && IsTransformFileName(path)) {
        std::string text(kTextLimit, '\0');
        uint32_t length = 0;
        uint16_t code = EVREADTRANSFORMFILE(path.c_str(), text.data(),
                                            static_cast<uint32_t>(text.size()), &length);
        if (code != 0) {
            std::string why = messageOf(code);
            // A refused header is a fault of the file's first line.
            if (code == kErrBadFileType) return refused(out->name + ":1", why);
            if (code == kErrCannotOpenFile) {
                // Reads the file again only to learn the reason for the failure; the content is
                // dropped, and if this read succeeds no detail is added.
                std::string detail;
                std::string ignored;
                if (!ReadWholeFile(path, &ignored, &detail, 0)) why += " (" + detail + ")";
            }
            return refused(out->name, why);
        }
        // Cuts off the unused zero fill, which refuseNul would otherwise report as NUL bytes.
        text.resize(length);
        out->text = ToCrLf(text);
        out->unitFromFile = true;
        out->lineOffset = 1;
        return refuseNul(*out);
    }
    std::string text;
    std::string error;
    // Reading stops just past the limit: a larger file is refused without being read whole.
    if (!ReadWholeFile(path, &text, &error, kTextLimit)) return refused(out->name, error);
    if (text.size() >= kTextLimit) return refused(out->name, messageOf(kErrFileTooLarge));
    std::string_view body = text;
    if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        body.remove_prefix(kByteOrderMark.size());
    out->text = ToCrLf(body);
    return refuseNul(*out);
}

SourceStatus LoadTransformText(std::string_view text, TransformSource *out) {
    *out = TransformSource{};
    out->name = kCommandLineName;
    if (text.size() >= kTextLimit) return refused(out->name, messageOf(kErrFileTooLarge));
    out->text = ToCrLf(text);
    return {};
}

LineList::LineList(std::string_view crlfText) {
    storage_.assign(crlfText.begin(), crlfText.end());
    storage_.push_back('\0');
    // Taken after the last push_back, since growing storage_ could move the bytes that pointers_
    // refers to.
    char *data = storage_.data();
    const std::size_t size = crlfText.size();
    pointers_.push_back(data);
    // "a\r\nb" becomes a, NUL, NUL, b, NUL with pointers at offsets 0 and 3; after a final CR LF
    // the last pointer lands on the closing NUL, an empty line.
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\r') continue;
        data[i] = '\0';
        if (i + 1 < size && data[i + 1] == '\n') data[++i] = '\0';
        pointers_.push_back(data + i + 1);
    }
    pointers_.push_back(nullptr);
}

// Splits as LineList does, but returns a view into the caller's text, which must outlive it.
std::string_view LineOf(std::string_view crlfText, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t n = 0; n < index; ++n) {
        std::size_t cr = crlfText.find('\r', start);
        if (cr == std::string_view::npos) return {};
        start = cr + 1;
        if (start < crlfText.size() && crlfText[start] == '\n') ++start;
    }
    std::size_t cr = crlfText.find('\r', start);
    return crlfText.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start);
}
