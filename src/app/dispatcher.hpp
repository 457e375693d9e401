#pragma once
// The command boundary: the page calls a named command with one JSON object of arguments
// and gets JSON back, or a rejection carrying one sentence as a JSON string.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::app {

class Core;

// Already written JSON text, so records keep their declared member order.
struct JsonText {
    std::string text;
};
inline JsonText null_json() { return JsonText{"null"}; }
template <class T>
JsonText to_json_text(const T& value) {
    // The last answer of the kind sizes the next: a large record polled again (the snapshot)
    // then grows no buffer and copies nothing on the way.
    static std::atomic<std::size_t> last_size{128};
    JsonText out;
    out.text.reserve(last_size.load(std::memory_order_relaxed));
    record::write(value, out.text);
    last_size.store(std::max<std::size_t>(128, out.text.size() + out.text.size() / 8),
                    std::memory_order_relaxed);
    return out;
}

using CommandResult = Result<JsonText>;

enum class RunKind { main_thread, task };

// How one call of the page is answered: `ok` with the result text, or not with the
// failure as JSON text (a JSON string holding the sentence).
struct Reply {
    bool ok = false;
    std::string json;
};
using ReplyFn = std::function<void(Reply)>;

// Reads the arguments of one call; every failure is the boundary's own English text.
class CommandArgs {
public:
    CommandArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

    Result<std::string> text(std::string_view key) const { return required<std::string>(key); }
    Result<bool> flag(std::string_view key) const { return required<bool>(key); }
    Result<std::optional<std::string>> optional_text(std::string_view key) const {
        return optional<std::string>(key);
    }
    Result<std::optional<bool>> optional_flag(std::string_view key) const { return optional<bool>(key); }
    template <class T>
    Result<T> whole(std::string_view key) const { return required<T>(key); }
    template <class T>
    Result<T> record(std::string_view key) const { return required<T>(key); }
    template <class T>
    Result<std::vector<T>> list(std::string_view key) const { return required<std::vector<T>>(key); }
    template <class T>
    Result<std::optional<std::vector<T>>> optional_list(std::string_view key) const {
        return optional<std::vector<T>>(key);
    }

    template <class T>
    Result<T> required(std::string_view key) const {
        VARUNO_TRY(value, lookup(key));
        if (!value) return fail(argument_text(key, missing_detail(key)));
        auto read = record::read_value<T>(*value);
        if (!read) return fail(argument_text(key, read.error().message));
        return std::move(*read);
    }
    template <class T>
    Result<std::optional<T>> optional(std::string_view key) const {
        VARUNO_TRY(value, lookup(key));
        if (!value || value->is_null()) return std::optional<T>{};
        auto read = record::read_value<T>(*value);
        if (!read) return fail(argument_text(key, read.error().message));
        return std::optional<T>(std::move(*read));
    }

    std::string_view command() const { return command_; }
    // The call's arguments as sent, for a command that reads a shape the records do not.
    const nlohmann::json& raw() const { return args_; }

private:
    // The member for a key, none when absent; fails when the call carried no object.
    Result<const nlohmann::json*> lookup(std::string_view key) const;
    std::string argument_text(std::string_view key, std::string_view detail) const;
    std::string missing_detail(std::string_view key) const;

    std::string_view command_;
    const nlohmann::json& args_;
};

struct CommandContext {
    std::string_view name;
    CommandArgs args;
    std::shared_ptr<Core> registered_core;
    std::shared_ptr<AppHandle> app_handle;

    // The registered Core; fails with the shell's text when none is registered yet.
    Result<std::shared_ptr<Core>> core() const;
    // The application handle of the calling window; never fails.
    AppHandle& app() const { return *app_handle; }
};

using CommandHandler = std::function<CommandResult(CommandContext&)>;

struct CommandSpec {
    std::string_view name;
    RunKind kind;
};

// The complete command table, sorted by name.
std::span<const CommandSpec> command_table();

std::string unknown_command_text(std::string_view name);

class Dispatcher {
public:
    Dispatcher();

    // Attaches the body of a command of the table, once: a second body for a name is a fault of
    // the program, refused like a name the table lacks. `blocking` moves a task command's work
    // to the blocking pool (file system, archives, hashing, dialogs).
    void add(std::string_view name, CommandHandler handler, bool blocking = false);
    // Puts a body in place of the attached one (or attaches it): for tests, whose stand-ins for
    // native dialogs and restarts take the place of the real bodies.
    void replace(std::string_view name, CommandHandler handler, bool blocking = false);
    // Whether a command of the table has its body attached; a call of one without answers like
    // an unknown name.
    bool has_body(std::string_view name) const;

    void set_core(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core() const;

    // Starts a call and returns true, or returns false for an unknown name (the caller
    // then rejects the call with `unknown_command_text`). Main-thread commands reply
    // before this returns; task commands reply later from a runtime thread.
    bool dispatch(std::string name, nlohmann::json args, std::shared_ptr<AppHandle> app, ReplyFn reply);

private:
    struct Entry {
        CommandHandler handler;
        bool blocking = false;
    };
    std::vector<Entry> entries_;  // indexed like command_table()
    mutable std::mutex core_mutex_;
    std::shared_ptr<Core> core_;
};

// Runs a handler with the arguments of a call and writes its reply.
Reply run_command(std::string_view name, const nlohmann::json& args, std::shared_ptr<Core> core,
                  std::shared_ptr<AppHandle> app, const CommandHandler& handler);

}  // namespace varuno::app
