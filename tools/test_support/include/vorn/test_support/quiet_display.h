#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace Vorn::Testing {

// An X display on a loopback port whose server takes connections and never answers them, while
// the object lives: each client's connection waits in the queue, its setup unanswered. One that
// "answers once" sends the first connection the first byte of an answer and says no more, and
// leaves the later ones waiting: a server that begins to answer and stalls, or that answers a
// check of its greeting and then stalls the X library's own connection.
class QuietDisplay {
public:
    enum class Manner { NeverAnswers, AnswersOnce };
    explicit QuietDisplay(Manner manner = Manner::NeverAnswers);
    ~QuietDisplay();
    QuietDisplay(const QuietDisplay&) = delete;
    QuietDisplay& operator=(const QuietDisplay&) = delete;

    // As DISPLAY names it ("127.0.0.1:<number>"); empty when no port could be taken.
    const std::string& Name() const { return name_; }
    // The connections made to it so far (the answered one included). Each is taken from the
    // queue and kept, unanswered, while the object lives.
    std::size_t Connections();

private:
    void AnswerFirst();

    int fd_ = -1;
    int stop_ = -1;  // an eventfd that ends AnswerFirst
    int answered_ = -1;
    std::string name_;
    std::vector<int> taken_;
    std::atomic<bool> firstAnswered_{false};
    std::thread answering_;
};

}  // namespace Vorn::Testing
