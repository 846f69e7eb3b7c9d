;(function () {
  'use strict'
  const internals = window.__SHELL_INTERNALS__
  const runCallback = internals.runCallback
  // The shell stores each listener here when a page listens: per event name
  // an object without prototype, holding { target, handlerId } per event id.
  const registry = Object.create(null)
  Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: registry })

  function listeners(eventData, ids) {
    const forEvent = registry[eventData.event]
    if (!forEvent) return
    for (let i = 0; i < ids.length; i++) {
      const listener = forEvent[ids[i]]
      if (!listener) continue
      eventData.id = ids[i]
      runCallback(listener.handlerId, eventData)
    }
  }
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', { value: listeners })
})()
