;(function () {
  'use strict'
  const uncurry = Function.prototype.bind.bind(Function.prototype.call)
  const getter = (prototype, name) => uncurry(Object.getOwnPropertyDescriptor(prototype, name).get)
  const invoke = window.__SHELL_INTERNALS__.invoke
  const nodeType = getter(window.Node.prototype, 'nodeType')
  const tagName = getter(window.Element.prototype, 'tagName')
  const composedPath = uncurry(window.Event.prototype.composedPath)
  const preventDefault = uncurry(window.Event.prototype.preventDefault)
  const stopPropagation = uncurry(window.Event.prototype.stopPropagation)
  const getAttribute = uncurry(window.Element.prototype.getAttribute)
  const hasAttribute = uncurry(window.Element.prototype.hasAttribute)
  const addEventListener = uncurry(window.EventTarget.prototype.addEventListener)
  const upperCase = uncurry(String.prototype.toUpperCase)

  const regionAttribute = 'data-shell-drag-region'
  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
  const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])
  const setHas = uncurry(Set.prototype.has)

  function isElement(value) {
    try {
      return nodeType(value) === 1
    } catch (_) {
      return false  // the window at the end of the path is no node
    }
  }

  function isClickable(element) {
    if (setHas(clickableTags, upperCase(tagName(element)))) return true
    if (hasAttribute(element, 'contenteditable') && getAttribute(element, 'contenteditable') !== 'false') return true
    if (hasAttribute(element, 'tabindex') && getAttribute(element, 'tabindex') !== '-1') return true
    const role = getAttribute(element, 'role')
    return role !== null && setHas(clickableRoles, role)
  }

  // Walks from the target outwards: the nearest element that decides wins.
  function startsDrag(event) {
    const path = composedPath(event)
    const target = path[0]
    for (let i = 0; i < path.length; i++) {
      const element = path[i]
      if (!isElement(element)) continue
      const region = getAttribute(element, regionAttribute)
      if (region === null) {
        if (isClickable(element)) return false
        continue
      }
      if (region === 'deep') return true
      if (region === '' || region === 'true') return element === target
      return false
    }
    return false
  }

  addEventListener(window.document, 'mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return
    if (!startsDrag(event)) return
    preventDefault(event)
    stopPropagation(event)
    invoke(event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging')
  })
})()
