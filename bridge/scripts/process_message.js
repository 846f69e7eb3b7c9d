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
  const getPrototypeOf = Object.getPrototypeOf
  const ownKeys = Object.keys
  const ownDescriptor = Object.getOwnPropertyDescriptor
  const hasOwn = Object.hasOwn
  const objectPrototype = Object.prototype
  const arrayPrototype = Array.prototype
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

  // Plain objects and arrays of this document are none of the kinds below:
  // they skip the brand checks, which throw (and so cost) for every other value.
  function isPlain(value) {
    const prototype = getPrototypeOf(value)
    return prototype === objectPrototype || prototype === arrayPrototype || prototype === null
  }

  function isSpecial(value) {
    return isMap(value) || typedArrayTag(value) === 'Uint8Array' || isArrayBuffer(value)
  }

  function replacer(_key, value) {
    if (value === null || typeof value !== 'object') return value
    if (!isPlain(value) && isSpecial(value)) return special(value)
    if ('__SHELL_TO_IPC_KEY__' in value) return value.__SHELL_TO_IPC_KEY__()
    return value
  }

  // Whether the replacer would leave every value as it is: plain objects and
  // arrays of data properties, no toJSON, no special kinds, primitive leaves,
  // within a small budget of properties. The engine's stringify has a fast
  // path only without a replacer (a 1 MiB string costs a millisecond more
  // with one). Descriptors, not reads, so no getter runs twice.
  function needsNoReplacer(value, budget) {
    if (value === null || typeof value !== 'object') return typeof value !== 'bigint' ? budget : -1
    if (!isPlain(value) || 'toJSON' in value || '__SHELL_TO_IPC_KEY__' in value) return -1
    const names = ownKeys(value)
    if (names.length > budget) return -1
    budget -= names.length
    for (let i = 0; i < names.length; i++) {
      const descriptor = ownDescriptor(value, names[i])
      if (!descriptor || !hasOwn(descriptor, 'value')) return -1
      budget = needsNoReplacer(descriptor.value, budget)
      if (budget < 0) return -1
    }
    return budget
  }

  function special(value) {
    if (isMap(value)) {
      const entries = {}
      mapForEach(value, (entry, name) => {
        defineProperty(entries, name, { __proto__: null, value: entry, writable: true, enumerable: true, configurable: true })
      })
      return entries
    }
    if (typedArrayTag(value) === 'Uint8Array') return arrayFrom(value)
    return arrayFrom(new Uint8ArrayCtor(value))
  }

  return function processIpcMessage(message) {
    const object = message !== null && typeof message === 'object'
    if (object && !isPlain(message) && (isArrayBuffer(message) || isView(message))) {
      return { __proto__: null, contentType: 'application/octet-stream', data: message }
    }
    // A request body would carry an Array as its text ("1,2"): send the
    // bytes it lists instead.
    if (isArray(message)) {
      return { __proto__: null, contentType: 'application/octet-stream', data: new Uint8ArrayCtor(message) }
    }
    const plain = needsNoReplacer(message, 64) >= 0
    return { __proto__: null, contentType: 'application/json', data: plain ? stringify(message) : stringify(message, replacer) }
  }
})()
