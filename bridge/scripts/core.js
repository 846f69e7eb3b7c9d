;(function () {
  'use strict'
  // Built-ins taken at document start, so a page that replaces them later
  // cannot change how calls are made or answered.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call)
  const defineProperty = Object.defineProperty
  const PromiseCtor = Promise
  const MapCtor = Map
  const mapGet = uncurry(Map.prototype.get)
  const mapSet = uncurry(Map.prototype.set)
  const mapHas = uncurry(Map.prototype.has)
  const mapDelete = uncurry(Map.prototype.delete)
  const Uint32ArrayCtor = Uint32Array
  const randomSource = window.crypto
  const getRandomValues = uncurry(window.crypto.getRandomValues)
  const schedule = window.setTimeout
  const consoleObject = window.console
  const warn = uncurry(window.console.warn)
  const encode = window.encodeURIComponent

  const internals = window.__SHELL_INTERNALS__
  const callbacks = new MapCtor()
  // Calls made before `ipc` exists, in order (a null-prototype object used as
  // a queue, so no array method a page replaces is involved).
  const pending = { __proto__: null }
  let pendingHead = 0
  let pendingTail = 0
  let waiting = false

  // Random words are drawn a batch at a time (one word per id still), so a
  // call costs no buffer and no call into the random source of its own.
  const words = new Uint32ArrayCtor(64)
  let wordsLeft = 0

  function freshId() {
    let id
    do {
      if (wordsLeft === 0) {
        getRandomValues(randomSource, words)
        wordsLeft = words.length
      }
      id = words[words.length - wordsLeft--]
    } while (mapHas(callbacks, id))
    return id
  }

  function transformCallback(callback, once = false) {
    const id = freshId()
    mapSet(callbacks, id, (data) => {
      if (once) mapDelete(callbacks, id)
      return callback ? callback(data) : undefined
    })
    return id
  }

  function unregisterCallback(id) {
    mapDelete(callbacks, id)
  }

  function runCallback(id, data) {
    const callback = mapGet(callbacks, id)
    if (callback) {
      callback(data)
    } else {
      warn(consoleObject, `callback id ${id} not found; the page may have been reloaded while a call was in progress`)
    }
  }

  function flushPending() {
    if (!internals.ipc) {
      schedule(flushPending, 50)
      return
    }
    waiting = false
    while (pendingHead < pendingTail) {
      const message = pending[pendingHead]
      delete pending[pendingHead]
      pendingHead++
      internals.ipc(message)
    }
  }

  function dispatch(message) {
    if (internals.ipc && pendingHead === pendingTail) {
      internals.ipc(message)
      return
    }
    pending[pendingTail++] = message
    if (!waiting) {
      waiting = true
      schedule(flushPending, 50)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new PromiseCtor((resolve, reject) => {
      const callback = transformCallback((response) => {
        resolve(response)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((reason) => {
        reject(reason)
        unregisterCallback(callback)
      }, true)
      dispatch({ __proto__: null, cmd, callback, error, payload, options })
    })
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encode(filePath)}`
  }

  defineProperty(internals, 'invoke', { value: invoke })
  defineProperty(internals, 'transformCallback', { value: transformCallback })
  defineProperty(internals, 'unregisterCallback', { value: unregisterCallback })
  defineProperty(internals, 'runCallback', { value: runCallback })
  defineProperty(internals, 'callbacks', { value: callbacks })
  defineProperty(internals, 'convertFileSrc', { value: convertFileSrc })
})()
