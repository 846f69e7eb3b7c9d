;(function () {
  'use strict'
  const internals = window.__SHELL_INTERNALS__
  if (internals.__SHELL_PATTERN__.pattern !== 'brownfield') return
  const send = internals.postMessage
  const ipc = Object.freeze(function ipc(message) {
    send(message)
  })
  Object.defineProperty(internals, 'ipc', { value: ipc })
})()
