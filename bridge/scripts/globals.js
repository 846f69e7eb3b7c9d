;(function () {
  'use strict'
  Object.defineProperty(window, 'isShell', { value: true })
  if (window.__SHELL_INTERNALS__) return
  const internals = {}
  Object.defineProperty(internals, 'plugins', { value: {} })
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: internals })
})()
