#pragma once
// The page side of the command bridge, injected by the shell into the top frame before any
// page script. Payloads arrive as JSON text and are parsed here, so nothing from outside is
// ever pasted into script source. Every message carries the run's bridge token, which only
// this script knows: a frame the script is not in cannot make a call the shell answers.

#include <string>
#include <string_view>

namespace varuno::shell {

inline constexpr std::string_view kIpcTokenMark = "@BRIDGE_TOKEN@";

inline constexpr std::string_view kIpcScriptTemplate = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.varuno;
  if (!channel || window !== window.top || window.__VARUNO_IPC__) return;
  const token = "@BRIDGE_TOKEN@";
  const listeners = new Map();
  let nextId = 1;
  const post = (message) => channel.postMessage(JSON.stringify({ ...message, token }));
  const ipc = Object.freeze({
    invoke(cmd, args) {
      const body = { kind: "invoke", cmd: String(cmd), args: args === undefined ? {} : args };
      return post(body).then((text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      });
    },
    listen(event, callback) {
      const id = nextId++;
      listeners.set(id, { event: String(event), callback });
      post({ kind: "listen", event: String(event) }).catch(() => {});
      return id;
    },
    unlisten(id) {
      const entry = listeners.get(id);
      if (!entry) return;
      listeners.delete(id);
      post({ kind: "unlisten", event: entry.event }).catch(() => {});
    },
  });
  const deliver = (event, payloadText) => {
    const payload = JSON.parse(payloadText);
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try { entry.callback(payload); } catch (error) { console.error(error); }
    }
  };
  Object.defineProperty(window, "__VARUNO_IPC__", { value: ipc });
  Object.defineProperty(window, "__VARUNO_DELIVER__", { value: deliver });
})();)JS";

// The script with `token` (hexadecimal digits only) in place of the mark.
inline std::string ipc_script(std::string_view token) {
    std::string source(kIpcScriptTemplate);
    source.replace(source.find(kIpcTokenMark), kIpcTokenMark.size(), token);
    return source;
}

}  // namespace varuno::shell
