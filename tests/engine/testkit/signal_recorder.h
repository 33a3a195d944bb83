#pragma once
// Records every signal of a Main_UI_Signal object, in emission order, with
// its text arguments. Connections are direct: the record is made on the
// emitting thread, so no event loop is needed.
#include <mutex>
#include <string>
#include <vector>

class Main_UI_Signal;

namespace engine_test {

struct SignalEvent {
    std::string name;               // the signal's name, e.g. "stop_signal"
    std::vector<std::string> args;  // text arguments, UTF-8
};

class SignalRecorder {
public:
    explicit SignalRecorder(Main_UI_Signal& signal);

    std::vector<SignalEvent> events() const;
    // Events of one signal, in order.
    std::vector<SignalEvent> of(const std::string& name) const;
    std::vector<std::string> names() const;
    void clear();

    void record(std::string name, std::vector<std::string> args);

private:
    mutable std::mutex m_;
    std::vector<SignalEvent> events_;
};

}  // namespace engine_test
