;(function () {
  'use strict'
  const path = Object.freeze({ sep: '/', delimiter: ':' })
  Object.defineProperty(window.__SHELL_INTERNALS__.plugins, 'path', { value: path })
})()
