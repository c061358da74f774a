// @ts-check
// The bridge the shell injects at document start into pages of the app origin only: the shell
// calls this function with the window's facts. `composited` tells the page whether the desktop
// can show its transparency; the shell updates it when a compositor comes or goes. A long call
// (its JSON text over `longCall` characters) goes as the body of a POST to the call scheme
// instead of a message: the message channel copies long texts many times over. So does a call
// with byte arguments (a Uint8Array or ArrayBuffer as an argument value): its body is the JSON
// text, which marks their places, then the bytes themselves, and the query gives the parts'
// lengths. A long answer comes as {held: NAME, parts: N} instead, and the page takes its N parts
// one message each. With call timing on, each call also carries when it began and when it was
// written.

/** @typedef {(payload: unknown) => void} Handler */
/** @typedef {{ postMessage(message: unknown): Promise<unknown> }} ReplyingPort */
/** @typedef {{ ok: true, value: unknown } | { ok: false, error: string }} Reply */
/**
 * What the page sees of the window: a global the bridge defines and the message handler the shell
 * registers.
 * @typedef {{ __PINLET_SHELL__?: unknown, webkit?: { messageHandlers?: { pinlet?: ReplyingPort } } }} ShellGlobals
 */

/**
 * @param {{ label: string, origin: string, composited: boolean, timing: boolean }} config
 */
(config) => {
  'use strict';
  const globals = /** @type {ShellGlobals} */ (/** @type {unknown} */ (window));
  if (globals.__PINLET_SHELL__ || location.protocol + '//' + location.host !== config.origin) return;
  const port = globals.webkit && globals.webkit.messageHandlers && globals.webkit.messageHandlers.pinlet;
  if (!port) return;
  const post = port.postMessage.bind(port);
  const request = window.fetch.bind(window);
  const longCall = 0x10000;
  /** @type {Map<string, Set<Handler>>} */
  const listeners = new Map();
  let composited = config.composited;
  const timing = config.timing;
  const clock = () => performance.timeOrigin + performance.now();
  /** @param {unknown} value @param {Uint8Array[]} byteArrays */
  const carried = (value, byteArrays) => {
    if (value instanceof ArrayBuffer) value = new Uint8Array(value);
    if (!(value instanceof Uint8Array)) return value;
    byteArrays.push(value);
    return { '$pinlet.bytes': byteArrays.length - 1 };
  };
  // The call's text, then its byte arrays, end to end in one body.
  /** @param {string} json @param {Uint8Array[]} byteArrays */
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
  /** @param {string} name @param {number} count @returns {Promise<Reply>} */
  const taken = async (name, count) => {
    const parts = await Promise.all(Array.from({ length: count }, (_, part) => post({ take: name, part })));
    if (parts.some((part) => typeof part !== 'string')) throw 'the answer is no longer held';
    return JSON.parse(parts.join(''));
  };
  /** @param {string} text @returns {Reply | Promise<Reply>} */
  const replyOf = (text) => {
    const reply = JSON.parse(text);
    return typeof reply.held === 'string' ? taken(reply.held, reply.parts) : reply;
  };
  /** @param {any} error @returns {string} */
  const textOf = (error) => (error && typeof error.message === 'string' ? error.message : String(error));
  /** @param {string} command @param {object} [args] @returns {Promise<unknown>} */
  const invoke = (command, args) => {
    /** @type {Promise<string>} */
    let sent;
    try {
      const startedAt = timing && clock();
      /** @type {Uint8Array[]} */
      const byteArrays = [];
      /** @type {Record<string, unknown>} */
      const carriedArgs = {};
      if (args !== undefined && args !== null) {
        for (const [key, value] of Object.entries(args)) carriedArgs[key] = carried(value, byteArrays);
      }
      const json = JSON.stringify({ command: String(command), args: carriedArgs });
      const marks = timing && [startedAt, clock()];
      if (byteArrays.length || json.length > longCall) {
        const query = marks ? ['timing=' + marks.join(',')] : [];
        /** @type {string | Uint8Array<ArrayBuffer>} */
        let body = json;
        if (byteArrays.length) {
          const joined = bodyOf(json, byteArrays);
          body = joined.body;
          query.push('parts=' + joined.lengths.join(','));
        }
        const url = 'ipc://localhost/call' + (query.length ? '?' + query.join('&') : '');
        sent = request(url, { method: 'POST', body }).then((response) => response.text());
      } else {
        sent = /** @type {Promise<string>} */ (post(marks ? { json, timing: marks } : json));
      }
    } catch (error) {
      return Promise.reject(textOf(error));
    }
    return sent.then(replyOf).then((reply) => {
      if (reply.ok) return reply.value;
      throw reply.error;
    }, (error) => { throw textOf(error); });
  };
  /** @param {string} event @param {unknown} payload */
  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try { handler(payload); } catch (error) { console.error(error); }
    }
  };
  /** @param {string} event @param {Handler} handler @returns {Promise<() => void>} */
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
    /** @type {Handler} */
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    return () => {
      if (!handlers.delete(entry) || handlers.size || listeners.get(name) !== handlers) return;
      listeners.delete(name);
      invoke('event.unlisten', { event: name }).catch(() => {});
    };
  };
  /** @param {unknown} payload */
  const payloadOf = (payload) => (payload === undefined ? null : payload);
  const shell = Object.freeze({
    label: config.label,
    invoke,
    listen,
    /** @param {string} event @param {unknown} [payload] */
    emit: (event, payload) => invoke('event.emit', { event: String(event), payload: payloadOf(payload) }).then(() => undefined),
    /** @param {string} label @param {string} event @param {unknown} [payload] */
    emitTo: (label, event, payload) =>
      invoke('event.emit_to', { label: String(label), event: String(event), payload: payloadOf(payload) }).then(() => undefined),
    get composited() { return composited; },
    __deliver: deliver,
    /** @param {boolean} value */
    __setComposited: (value) => {
      composited = value;
      deliver('shell:composited-changed', { composited: value });
    },
  });
  Object.defineProperty(window, '__PINLET_SHELL__', { value: shell, writable: false, configurable: false, enumerable: false });
}
