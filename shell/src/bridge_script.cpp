#include "internal.hpp"

namespace shell {

namespace {

// Injected at document start into pages of the app origin only. `composited` tells the page
// whether the desktop can show its transparency; the shell updates it when a compositor comes
// or goes. A long call (its JSON text over `longCall` characters) goes as the body of a POST to
// the call scheme instead of a message: the message channel copies long texts many times over.
// So does a call with byte arguments (a Uint8Array or ArrayBuffer as an argument value): its
// body is the JSON text, which marks their places, then the bytes themselves, and the query
// gives the parts' lengths. A long answer comes as {held: NAME, parts: N} instead, and the page
// takes its N parts one message each. With call timing on, each call also carries when it began
// and when it was written.
constexpr std::string_view script_template = R"js((() => {
  'use strict';
  if (window.__PINLET_SHELL__ || location.protocol + '//' + location.host !== __ORIGIN__) return;
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pinlet;
  if (!port) return;
  const post = port.postMessage.bind(port);
  const request = window.fetch.bind(window);
  const longCall = 0x10000;
  const listeners = new Map();
  let composited = __COMPOSITED__;
  const timing = __TIMING__;
  const clock = () => performance.timeOrigin + performance.now();
  const carried = (value, byteArrays) => {
    if (value instanceof ArrayBuffer) value = new Uint8Array(value);
    if (!(value instanceof Uint8Array)) return value;
    byteArrays.push(value);
    return { '$pinlet.bytes': byteArrays.length - 1 };
  };
  // The call's text, then its byte arrays, end to end in one body.
  const bodyOf = (json, byteArrays) => {
    const parts = [new TextEncoder().encode(json), ...byteArrays];
    const body = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
    let at = 0;
    for (const part of parts) {
      body.set(part, at);
      at += part.length;
    }
    return { body, lengths: parts.map((part) => part.length) };
  };
  // All parts asked for at once: their ways through the web view overlap.
  const taken = async (name, count) => {
    const parts = await Promise.all(Array.from({ length: count }, (_, part) => post({ take: name, part })));
    if (parts.some((part) => typeof part !== 'string')) throw 'the answer is no longer held';
    return JSON.parse(parts.join(''));
  };
  const replyOf = (text) => {
    const reply = JSON.parse(text);
    return typeof reply.held === 'string' ? taken(reply.held, reply.parts) : reply;
  };
  const textOf = (error) => (error && typeof error.message === 'string' ? error.message : String(error));
  const invoke = (command, args) => {
    let sent;
    try {
      const startedAt = timing && clock();
      const byteArrays = [];
      const carriedArgs = {};
      if (args !== undefined && args !== null) {
        for (const key of Object.keys(args)) carriedArgs[key] = carried(args[key], byteArrays);
      }
      const json = JSON.stringify({ command: String(command), args: carriedArgs });
      const marks = timing && [startedAt, clock()];
      if (byteArrays.length || json.length > longCall) {
        const query = marks ? ['timing=' + marks.join(',')] : [];
        let body = json;
        if (byteArrays.length) {
          const joined = bodyOf(json, byteArrays);
          body = joined.body;
          query.push('parts=' + joined.lengths.join(','));
        }
        const url = 'ipc://localhost/call' + (query.length ? '?' + query.join('&') : '');
        sent = request(url, { method: 'POST', body }).then((response) => response.text());
      } else {
        sent = post(marks ? { json, timing: marks } : json);
      }
    } catch (error) {
      return Promise.reject(textOf(error));
    }
    return sent.then(replyOf).then((reply) => {
      if (reply.ok) return reply.value;
      throw reply.error;
    }, (error) => { throw textOf(error); });
  };
  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try { handler(payload); } catch (error) { console.error(error); }
    }
  };
  const listen = async (event, handler) => {
    const name = String(event);
    let handlers = listeners.get(name);
    if (!handlers) {
      handlers = new Set();
      listeners.set(name, handlers);
      try {
        await invoke('event.listen', { event: name });
      } catch (error) {
        listeners.delete(name);
        throw error;
      }
    }
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    return () => {
      if (!handlers.delete(entry) || handlers.size || listeners.get(name) !== handlers) return;
      listeners.delete(name);
      invoke('event.unlisten', { event: name }).catch(() => {});
    };
  };
  const payloadOf = (payload) => (payload === undefined ? null : payload);
  const shell = Object.freeze({
    label: __LABEL__,
    invoke,
    listen,
    emit: (event, payload) => invoke('event.emit', { event: String(event), payload: payloadOf(payload) }).then(() => undefined),
    emitTo: (label, event, payload) =>
      invoke('event.emit_to', { label: String(label), event: String(event), payload: payloadOf(payload) }).then(() => undefined),
    get composited() { return composited; },
    __deliver: deliver,
    __setComposited: (value) => {
      composited = value;
      deliver('shell:composited-changed', { composited: value });
    },
  });
  Object.defineProperty(window, '__PINLET_SHELL__', { value: shell, writable: false, configurable: false, enumerable: false });
})();)js";

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string bridge_script(std::string_view label, std::string_view origin, bool composited, bool call_timing) {
  std::string script(script_template);
  replace_all(script, "__COMPOSITED__", composited ? "true" : "false");
  replace_all(script, "__TIMING__", call_timing ? "true" : "false");
  replace_all(script, "__LABEL__", Json(label).dump());
  replace_all(script, "__ORIGIN__", Json(origin).dump());
  return script;
}

}  // namespace shell
