// Alt+Left and Alt+Right go back and forward in the history unless the page
// keeps the key (preventDefault in any of its keydown listeners). The engine
// never hands arrow keys back to the window, so this check stands in for the
// toolkit's: it looks once the event has been through every listener.
(function () {
  'use strict'
  const history = window.history
  const back = History.prototype.back
  const forward = History.prototype.forward
  const later = window.setTimeout.bind(window)
  window.addEventListener('keydown', (event) => {
    if (!event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return
    const step = event.key === 'ArrowLeft' ? back : event.key === 'ArrowRight' ? forward : null
    if (!step) return
    later(() => {
      if (!event.defaultPrevented) step.call(history)
    }, 0)
  }, true)
})()
