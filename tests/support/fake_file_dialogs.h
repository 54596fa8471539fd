#pragma once

// File dialogs that show nothing: they record what they were asked and answer what the test
// told them, at once or when the test says.

#include "platform/file_dialogs.h"

#include <QPromise>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::test {

class FakeFileDialogs final : public FileDialogs {
public:
    enum class Kind { openFile, saveFile, chooseFolder };

    struct Request {
        Kind kind;
        std::string title;
        std::vector<FileTypeGroup> types;
        std::string suggestedName; // save only
        std::string acceptLabel;   // folder only
    };

    // What the user does: choose a path, cancel, or the dialog fails.
    struct Answer {
        ChosenPath path;
        std::string failure; // not empty: the dialog fails with this message
        static Answer choose(std::string path) { return {std::move(path), {}}; }
        static Answer cancel() { return {std::nullopt, {}}; }
        static Answer fail(std::string message) { return {std::nullopt, std::move(message)}; }
    };

    // Given to the requests in turn; with none left a request is cancelled, or waits for
    // answerPending when holdUnanswered is set.
    std::deque<Answer> answers;
    bool holdUnanswered = false;
    std::vector<Request> requests;

    QFuture<ChosenPath> openFile(const std::string& title, const std::vector<FileTypeGroup>& types) override
    {
        return ask({Kind::openFile, title, types, {}, {}});
    }
    QFuture<ChosenPath> saveFile(const std::string& title, const std::vector<FileTypeGroup>& types,
                                 const std::string& suggestedName) override
    {
        return ask({Kind::saveFile, title, types, suggestedName, {}});
    }
    QFuture<ChosenPath> chooseFolder(const std::string& title, const std::string& acceptLabel = {}) override
    {
        return ask({Kind::chooseFolder, title, {}, {}, acceptLabel});
    }

    std::size_t pendingCount() const { return pending_.size(); }
    // Closes the oldest dialog still open with this answer.
    void answerPending(const Answer& answer)
    {
        if (pending_.empty())
            throw std::logic_error("No file dialog is open");
        auto promise = std::move(pending_.front());
        pending_.pop_front();
        settle(*promise, answer);
    }

private:
    QFuture<ChosenPath> ask(Request request)
    {
        // The filters a real dialog would be given, so a faulty type list fails here too.
        try {
            fileTypeFilters(request.types);
        } catch (...) {
            return QtFuture::makeExceptionalFuture<ChosenPath>(std::current_exception());
        }
        requests.push_back(std::move(request));
        auto promise = std::make_unique<QPromise<ChosenPath>>();
        promise->start();
        QFuture<ChosenPath> future = promise->future();
        if (!answers.empty()) {
            const Answer answer = answers.front();
            answers.pop_front();
            settle(*promise, answer);
        } else if (holdUnanswered) {
            pending_.push_back(std::move(promise));
        } else {
            settle(*promise, Answer::cancel());
        }
        return future;
    }

    static void settle(QPromise<ChosenPath>& promise, const Answer& answer)
    {
        if (!answer.failure.empty())
            promise.setException(std::make_exception_ptr(std::runtime_error(answer.failure)));
        else
            promise.addResult(answer.path);
        promise.finish();
    }

    std::deque<std::unique_ptr<QPromise<ChosenPath>>> pending_;
};

} // namespace vp::test
