(function () {
  'use strict'
  // Type checks read internal slots through getters taken now: `instanceof`
  // would consult a Symbol.hasInstance that a page may define later.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call)
  const getter = (prototype, name) => uncurry(Object.getOwnPropertyDescriptor(prototype, name).get)
  const stringify = JSON.stringify
  const isArray = Array.isArray
  const isView = ArrayBuffer.isView
  const arrayFrom = Array.from
  const defineProperty = Object.defineProperty
  const Uint8ArrayCtor = Uint8Array
  const mapSize = getter(Map.prototype, 'size')
  const mapForEach = uncurry(Map.prototype.forEach)
  const bufferLength = getter(ArrayBuffer.prototype, 'byteLength')
  const typedArrayTag = getter(Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag)

  function isMap(value) {
    try {
      mapSize(value)
      return true
    } catch (_) {
      return false
    }
  }

  function isArrayBuffer(value) {
    try {
      bufferLength(value)
      return true
    } catch (_) {
      return false
    }
  }

  function replacer(_key, value) {
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return value
    if (isMap(value)) {
      const entries = {}
      mapForEach(value, (entry, name) => {
        defineProperty(entries, name, { __proto__: null, value: entry, writable: true, enumerable: true, configurable: true })
      })
      return entries
    }
    if (typedArrayTag(value) === 'Uint8Array') return arrayFrom(value)
    if (isArrayBuffer(value)) return arrayFrom(new Uint8ArrayCtor(value))
    if (typeof value === 'object' && '__SHELL_TO_IPC_KEY__' in value) return value.__SHELL_TO_IPC_KEY__()
    return value
  }

  return function processIpcMessage(message) {
    if (isArrayBuffer(message) || isView(message)) {
      return { __proto__: null, contentType: 'application/octet-stream', data: message }
    }
    // A request body would carry an Array as its text ("1,2"): send the
    // bytes it lists instead.
    if (isArray(message)) {
      return { __proto__: null, contentType: 'application/octet-stream', data: new Uint8ArrayCtor(message) }
    }
    return { __proto__: null, contentType: 'application/json', data: stringify(message, replacer) }
  }
})()
