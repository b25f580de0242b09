// The animation frames, drawn as XPM pictures when first asked for: a ring of twelve
// dots, grey, with the dot of the frame's hour dark.
#include "resources/icons.h"

#include <array>
#include <cmath>
#include <string>

#include "resources/templates.h"

namespace {

constexpr int kSize = 16;
constexpr double kRingRadius = 6.0;
constexpr double kDotRadius = 1.3;

struct Frame {
    std::array<std::string, kSize> rows;
    std::array<const char *, 4 + kSize> lines; // header, three colours, the rows
    IconImage image;
};

// The dot nearest to (x, y) within the dot radius: its hour 0..11, or -1.
int dotAt(double x, double y) {
    for (int hour = 0; hour < kAnimationFrames; ++hour) {
        double angle = hour * (2 * M_PI / kAnimationFrames);
        double cx = 7.5 + kRingRadius * std::sin(angle);
        double cy = 7.5 - kRingRadius * std::cos(angle);
        if (std::hypot(x - cx, y - cy) <= kDotRadius) return hour;
    }
    return -1;
}

std::array<Frame, kAnimationFrames> &frames() {
    static std::array<Frame, kAnimationFrames> made = [] {
        std::array<Frame, kAnimationFrames> all;
        for (int f = 0; f < kAnimationFrames; ++f) {
            Frame &frame = all[f];
            for (int y = 0; y < kSize; ++y) {
                std::string &row = frame.rows[y];
                for (int x = 0; x < kSize; ++x) {
                    int hour = dotAt(x, y);
                    row += hour < 0 ? '.' : hour == f ? '#' : 'o';
                }
            }
            frame.lines[0] = "16 16 3 1";
            frame.lines[1] = ". c None";
            frame.lines[2] = "# c #000080";
            frame.lines[3] = "o c #A0A0A0";
            for (int y = 0; y < kSize; ++y) frame.lines[4 + y] = frame.rows[y].c_str();
            frame.image = {static_cast<uint16_t>(kFirstFrameIcon + 2 * f), kSize, kSize,
                           frame.lines.data()};
        }
        return all;
    }();
    return made;
}

} // namespace

const IconImage *FindAnimationIcon(uint16_t id) {
    if (id < kFirstFrameIcon || (id - kFirstFrameIcon) % 2 != 0) return nullptr;
    int frame = (id - kFirstFrameIcon) / 2;
    if (frame >= kAnimationFrames) return nullptr;
    return &frames()[frame].image;
}
