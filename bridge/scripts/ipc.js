;(function () {
  'use strict'
  // The handler and its postMessage are taken now, before any page script
  // runs: a page that later replaces window.webkit or the handler's
  // prototype never sees what the bridge posts.
  const handler = window.webkit.messageHandlers.ipc
  const post = Function.prototype.call.bind(handler.postMessage)
  const postMessage = Object.freeze((text) => {
    post(handler, text)
  })
  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage }) })
})()
