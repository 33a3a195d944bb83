#pragma once
// Message boxes of the shell that are shown without an owner window, with
// an OK button only: before the Qt application exists and after its event
// loop has ended. Tests install a recorder instead.
#include <functional>
#include <memory>
#include <string>

namespace shell {

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual void show(const std::string& text, const std::string& title) = 0;
};

// Shows the box with the toolkit when a display is available (creating a
// short-lived application object when none exists) and always writes the
// text to stderr as well, so a run without a display still tells why it
// ended.
class DesktopMessageBox : public MessageBoxPresenter {
public:
    void show(const std::string& text, const std::string& title) override;
};

}  // namespace shell
