// Evaluated as (this function)(type, init, historyStep) for presses and
// releases of mouse buttons 8 and 9, each argument written as JSON.
(function (type, init, historyStep) {
  'use strict'
  init.view = window
  const target = document.elementFromPoint(init.clientX, init.clientY) || document.body || document.documentElement
  const uncancelled = target.dispatchEvent(new MouseEvent(type, init))
  if (!uncancelled) return
  if (historyStep === 'back') history.back()
  else if (historyStep === 'forward') history.forward()
})
