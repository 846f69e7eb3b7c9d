// A page's globals as far as the bridge scripts use them: fetch, Headers,
// Response, the "ipc" message handler, crypto, timers, the console and a
// small DOM. Everything a test observes lands in `__test`.
var window = globalThis
;(function () {
  const ownKeys = Reflect.ownKeys
  const parse = JSON.parse
  const textOf = String
  const MapCtor = Map
  const mapForEach = Function.prototype.call.bind(Map.prototype.forEach)
  const test = {
    requests: [], posted: [], warnings: [], timers: [], randomCalls: [], leaks: [], history: [],
    listeners: [], invoked: [],
    // The answer to a transport-A request: a Response, or 'reject'.
    respond: (request) => new Response(request.body === undefined ? 'null' : '{"ok":true}',
      { 'Shell-Response': 'ok', 'Content-Type': 'application/json' }),
    runTimers() {
      const due = test.timers.splice(0)
      for (const timer of due) timer.fn()
      return due.length
    },
    // Records every place a page hook found the key in what it was handed.
    // Index loops only: a test may have replaced the array iterator.
    sees(where, ...values) {
      const seen = new Set()
      const visit = (value, depth) => {
        if (depth > 6 || value === null || value === undefined) return
        if (typeof value === 'string') {
          if (test.key && value.includes(test.key)) test.leaks.push(where)
          return
        }
        if (typeof value !== 'object' || seen.has(value)) return
        seen.add(value)
        const names = ownKeys(value)
        for (let i = 0; i < names.length; i++) {
          const d = Object.getOwnPropertyDescriptor(value, names[i])
          if (d && 'value' in d) visit(d.value, depth + 1)
        }
      }
      for (let i = 0; i < values.length; i++) visit(values[i], 0)
    }
  }
  window.__test = test

  class Headers {
    constructor(init) {
      this._map = new MapCtor()
      if (!init) return
      if (init instanceof Headers) init.forEach((value, name) => this.set(name, value))
      else for (const name of ownKeys(init)) this.set(name, init[name])
    }
    set(name, value) { this._map.set(textOf(name).toLowerCase(), textOf(value)) }
    get(name) {
      const value = this._map.get(textOf(name).toLowerCase())
      return value === undefined ? null : value
    }
    forEach(fn) { mapForEach(this._map, (value, name) => fn(value, name, this)) }
  }

  class Response {
    constructor(body, headers) {
      this._body = body
      this._headers = new Headers(headers)
    }
    get headers() { return this._headers }
    json() { return Promise.resolve(this._body).then(parse) }
    text() { return Promise.resolve(this._body) }
    arrayBuffer() { return Promise.resolve(new TextEncoder().encode(this._body).buffer) }
  }
  if (typeof TextEncoder === 'undefined') {
    window.TextEncoder = class {
      encode(text) { return Uint8Array.from(text, (c) => c.charCodeAt(0)) }
    }
  }

  // Reads the init the way the engine does: dictionary members (looked up
  // through the prototype chain) and the header record's own members.
  function fetch(url, init) {
    void [init.signal, init.mode, init.credentials, init.headers.entries]
    const headers = Object.create(null)
    for (const name of ownKeys(init.headers)) headers[textOf(name)] = init.headers[name]
    const request = { url, method: init.method, headers, body: init.body }
    test.requests.push(request)
    const answer = test.respond(request)
    return answer === 'reject' ? Promise.reject(new TypeError('Load failed')) : Promise.resolve(answer)
  }

  class EventTarget {
    addEventListener(type, fn) { test.listeners.push({ target: this, type, fn }) }
    dispatchEvent(event) {
      for (const entry of test.listeners) if (entry.target === this && entry.type === event.type) entry.fn(event)
      return !event.defaultPrevented
    }
  }
  class Node extends EventTarget {
    constructor(type) { super(); this._type = type }
    get nodeType() { return this._type }
  }
  class Element extends Node {
    constructor(tag, attributes = {}) {
      super(1)
      this._tag = tag.toUpperCase()
      this._attributes = attributes
      this.children = []
    }
    get tagName() { return this._tag }
    getAttribute(name) { return name in this._attributes ? textOf(this._attributes[name]) : null }
    hasAttribute(name) { return name in this._attributes }
  }
  class Event {
    constructor(type, init = {}) {
      this.type = type
      Object.assign(this, init)
      this.defaultPrevented = false
      this.stopped = false
      this._path = init.path || []
    }
    composedPath() { return this._path }
    preventDefault() { this.defaultPrevented = true }
    stopPropagation() { this.stopped = true }
  }
  class MouseEvent extends Event {}

  const documentNode = new Node(9)
  documentNode.body = new Element('body')
  documentNode.elementFromPoint = () => documentNode.pointed || null

  Object.assign(window, {
    Headers, Response, fetch, EventTarget, Node, Element, Event, MouseEvent,
    document: documentNode,
    // The document's own origin, as the engine gives it to a shell page.
    location: { origin: 'shell://localhost' },
    webkit: { messageHandlers: { ipc: { postMessage(text) { test.posted.push(text) } } } },
    crypto: {
      getRandomValues(array) {
        // Words 1001, 1002, ... in the order they are handed out.
        for (let i = 0; i < array.length; i++) array[i] = 1001 + test.randomCalls.length * array.length + i
        test.randomCalls.push({ type: array.constructor.name, length: array.length })
        return array
      }
    },
    setTimeout(fn, ms) { test.timers.push({ fn, ms }) },
    console: { warn(...args) { test.warnings.push(args.map((a) => textOf(a))) }, error() {}, log() {} },
    history: { back() { test.history.push('back') }, forward() { test.history.push('forward') } }
  })
  window.addEventListener = EventTarget.prototype.addEventListener
})()
