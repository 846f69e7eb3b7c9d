;(function () {
  'use strict'
  const invoke = window.__SHELL_INTERNALS__.invoke
  const listen = Function.prototype.call.bind(window.EventTarget.prototype.addEventListener)
  // The level is kept in tenths so that repeated 0.2 steps stay exact.
  const step = 2
  const lowest = 2
  const highest = 100
  let tenths = 10

  function setLevel(next) {
    tenths = next < lowest ? lowest : next > highest ? highest : next
    invoke('plugin:webview|set_webview_zoom', { value: tenths / 10 })
  }

  listen(window, 'keydown', (event) => {
    if (!event.ctrlKey) return
    if (event.key === '-') setLevel(tenths - step)
    else if (event.key === '=' || event.key === '+') setLevel(tenths + step)
    else if (event.key === '0') setLevel(10)
  })
  listen(window, 'mousewheel', (event) => {
    if (!event.ctrlKey) return
    event.preventDefault()
    setLevel(event.deltaY < 0 ? tenths + step : tenths - step)
  }, { passive: false })
})()
