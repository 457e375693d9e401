#pragma once
// What the back end may ask of the running application (the window shell, or a test's
// recording stand-in): pushing events to the page, and later dialogs and window commands.

#include <string>
#include <string_view>

namespace varuno::app {

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // `payload_json` is complete JSON text; the shell hands it to the page as data.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace varuno::app
