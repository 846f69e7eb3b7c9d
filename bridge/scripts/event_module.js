;(function () {
  'use strict'
  const unregisterCallback = window.__SHELL_INTERNALS__.unregisterCallback
  const registry = window.__internal_unstable_listeners_object_id__

  function unregisterListener(event, eventId) {
    const forEvent = registry[event]
    const listener = forEvent && forEvent[eventId]
    if (!listener) return
    unregisterCallback(listener.handlerId)
    delete forEvent[eventId]
  }

  const internals = Object.freeze({ unregisterListener })
  Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', { value: internals })
})()
