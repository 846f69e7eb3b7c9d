;(function () {
  'use strict'
  // One level holding one string: freezing it freezes it deeply.
  const pattern = Object.freeze({ pattern: 'brownfield' })
  Object.defineProperty(window.__SHELL_INTERNALS__, '__SHELL_PATTERN__', { value: pattern })
})()
