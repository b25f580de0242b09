// Texts between the layer and Qt: the layer's bytes (UTF-8, or Latin-1 when they are not
// UTF-8) as Qt strings, and an edit control's text, whose lines the layer ends with CR LF
// and the widget with LF, with the positions in one and the other.
#include <algorithm>
#include <cstring>
#include <string>

#include "qt_backend_parts.h"

namespace {

bool validUtf8(const char *text, std::size_t length) {
    QByteArray bytes = QByteArray::fromRawData(text, static_cast<qsizetype>(length));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Walking the layer's text: how many bytes of it, starting at i, make one step of the
// widget's text, and how many of the widget's characters that step is.
struct TextStep {
    int bytes;
    int characters;
};

TextStep stepAt(const std::string &layer, std::size_t i, bool latin1) {
    auto c = static_cast<unsigned char>(layer[i]);
    if (c == '\r') return {i + 1 < layer.size() && layer[i + 1] == '\n' ? 2 : 1, 1};
    if (latin1 || c < 0xC0) return {1, 1};
    int bytes = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    bytes = std::min<int>(bytes, static_cast<int>(layer.size() - i));
    return {bytes, bytes == 4 ? 2 : 1}; // beyond the first plane: two UTF-16 units
}

} // namespace

QString QtTextOf(const char *text) {
    return text ? QtTextOf(text, std::strlen(text), nullptr) : QString();
}

QString QtTextOf(const char *text, std::size_t length, bool *latin1) {
    bool isLatin1 = !validUtf8(text, length);
    if (latin1) *latin1 = isLatin1;
    auto size = static_cast<qsizetype>(length);
    return isLatin1 ? QString::fromLatin1(text, size) : QString::fromUtf8(text, size);
}

QByteArray LayerTextOf(const QString &text, bool latin1) {
    return latin1 ? text.toLatin1() : text.toUtf8();
}

QString EditTextOf(const std::string &layer, bool *latin1) {
    std::string lines;
    lines.reserve(layer.size());
    for (std::size_t i = 0; i < layer.size(); ++i) {
        if (layer[i] == '\r') {
            lines += '\n';
            if (i + 1 < layer.size() && layer[i + 1] == '\n') ++i;
        } else {
            lines += layer[i];
        }
    }
    return QtTextOf(lines.data(), lines.size(), latin1);
}

std::string LayerEditText(const QString &text, bool latin1) {
    QByteArray bytes = LayerTextOf(text, latin1);
    std::string out;
    out.reserve(static_cast<std::size_t>(bytes.size()) + 64);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The widget position of a layer offset, and the layer offset of a widget position.
int WidgetPositionOf(const std::string &layer, int offset, bool latin1) {
    int position = 0;
    for (std::size_t i = 0; i < layer.size() && static_cast<int>(i) < offset;) {
        TextStep step = stepAt(layer, i, latin1);
        i += static_cast<std::size_t>(step.bytes);
        position += step.characters;
    }
    return position;
}

int LayerOffsetOf(const std::string &layer, int position, bool latin1) {
    std::size_t i = 0;
    for (int walked = 0; i < layer.size() && walked < position;) {
        TextStep step = stepAt(layer, i, latin1);
        i += static_cast<std::size_t>(step.bytes);
        walked += step.characters;
    }
    return static_cast<int>(i);
}
