// A message-box presenter for tests: while it lives it is the installed presenter, records
// every box and answers from a queue (the style's default button once the queue is empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"

struct RecordedBox {
    WindowHandle owner;
    bool hasCaption; // false: the system's default caption
    std::string caption;
    std::string text;
    uint16_t style;
    uint32_t helpTopic;
};

class ScriptedPresenter {
public:
    ScriptedPresenter() {
        previous_ = CurrentMessageBoxPresenter(&previousUser_);
        SetMessageBoxPresenter(&ScriptedPresenter::present, this);
    }
    ~ScriptedPresenter() { SetMessageBoxPresenter(previous_, previousUser_); }
    ScriptedPresenter(const ScriptedPresenter &) = delete;
    ScriptedPresenter &operator=(const ScriptedPresenter &) = delete;

    // Answers for the next boxes, in order.
    void queueAnswers(std::initializer_list<int> answers) {
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }

    const std::vector<RecordedBox> &boxes() const { return boxes_; }
    std::size_t count() const { return boxes_.size(); }
    const RecordedBox &last() const { return boxes_.back(); }
    void clear() {
        boxes_.clear();
        answers_.clear();
    }

    // Runs while a box is shown, before it is answered: to look at what is current then,
    // or to re-enter the code under test as a message loop would.
    std::function<void(const RecordedBox &)> whileShown;

private:
    static int present(const MessageBoxRequest &request, void *user) {
        auto *self = static_cast<ScriptedPresenter *>(user);
        RecordedBox box{request.owner,        request.caption != nullptr,
                        request.caption ? request.caption : "",
                        request.text ? request.text : "", request.style, request.helpTopic};
        self->boxes_.push_back(box);
        if (self->whileShown) self->whileShown(box);
        if (self->answers_.empty()) return DefaultAnswer(request.style);
        int answer = self->answers_.front();
        self->answers_.pop_front();
        return answer;
    }

    std::vector<RecordedBox> boxes_;
    std::deque<int> answers_;
    MessageBoxPresenter previous_ = nullptr;
    void *previousUser_ = nullptr;
};
