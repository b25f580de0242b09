// Records every message box the library shows and answers from a queue (default: the
// style's default button).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

// Stands in for the installed message-box presenter while a BoxRecorder lives. Requests reach
// present with the recorder as user pointer; it copies each into boxes, then takes the front of
// answers as the reply.
struct RecordedBox {
    WindowHandle owner;
    std::string caption; // "(null)" for the system's default caption
    std::string text;
    uint16_t style;
    uint32_t helpTopic;
};

class BoxRecorder {
public:
    BoxRecorder() { previous = SetMessageBoxPresenter(&BoxRecorder::present, this); }
    ~BoxRecorder() { SetMessageBoxPresenter(previous, nullptr); }
    // The installed presenter holds this object's address, so a copy would not receive the boxes.
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    std::vector<RecordedBox> boxes;
    std::deque<int> answers;

private:
    static int present(const MessageBoxRequest &request, void *user) {
        auto *self = static_cast<BoxRecorder *>(user);
        self->boxes.push_back({request.owner, request.caption ? request.caption : "(null)",
                               request.text ? request.text : "", request.style,
                               request.helpTopic});
        // The box is recorded before this point, so it appears in boxes even when no answer was
        // queued.
        if (self->answers.empty()) return DefaultAnswer(request.style);
        int answer = self->answers.front();
        self->answers.pop_front();
        return answer;
    }
    MessageBoxPresenter previous;
};
