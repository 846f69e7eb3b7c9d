;(function () {
  'use strict'
  // Built-ins taken at document start, before any page script can replace
  // them. Whatever carries the key (the request's header record and init,
  // the posted message) has no prototype and reaches only these originals,
  // so no page getter, toJSON or wrapper ever sees it.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call)
  const getter = (prototype, name) => uncurry(Object.getOwnPropertyDescriptor(prototype, name).get)
  const defineProperty = Object.defineProperty
  const fetchRequest = window.fetch
  const HeadersCtor = window.Headers
  const headersForEach = uncurry(window.Headers.prototype.forEach)
  const headersGet = uncurry(window.Headers.prototype.get)
  const responseHeaders = getter(window.Response.prototype, 'headers')
  const responseJson = uncurry(window.Response.prototype.json)
  const responseText = uncurry(window.Response.prototype.text)
  const responseArrayBuffer = uncurry(window.Response.prototype.arrayBuffer)
  const then = uncurry(Promise.prototype.then)
  const indexOf = uncurry(String.prototype.indexOf)
  const slice = uncurry(String.prototype.slice)
  const toText = String
  const encode = window.encodeURIComponent
  const consoleObject = window.console
  const warn = uncurry(window.console.warn)
  const postToShell = window.ipc.postMessage

  const processIpcMessage = @@PROCESS_MESSAGE_FN@@
  const platform = @@PLATFORM@@
  const channelFetchCommand = @@CHANNEL_FETCH_COMMAND@@
  // The key stays in this scope: no published function's source shows it.
  const invokeKey = @@BRIDGE_KEY@@
  // The origin of the document this script started in, read before any page
  // script runs: a message names no sender, and a navigating page's late
  // messages may reach the shell after the next document has committed.
  const documentOrigin = window.location.origin
  const internals = window.__SHELL_INTERNALS__
  if (!internals || internals.postMessage) return
  let customProtocolFailed = false

  // The page's own headers, whatever form it gave them in, as a plain record.
  function headerRecord(options) {
    const record = { __proto__: null }
    const given = options && options.headers
    if (given) {
      headersForEach(new HeadersCtor(given), (value, name) => {
        record[name] = value
      })
    }
    return record
  }

  // The record's names from the page are lower case; ours replace them.
  function setHeader(record, lowerName, name, value) {
    delete record[lowerName]
    record[name] = value
  }

  function sendOverMessages(message) {
    const { cmd, callback, error, payload, options } = message
    const sentOptions = { __proto__: null, ...options, customProtocolIpcBlocked: customProtocolFailed }
    if (options && options.headers) sentOptions.headers = headerRecord(options)
    const sent = {
      __proto__: null,
      cmd,
      callback,
      error,
      options: sentOptions,
      payload,
      __SHELL_INVOKE_KEY__: invokeKey,
      __SHELL_DOCUMENT_ORIGIN__: documentOrigin
    }
    postToShell(processIpcMessage(sent).data)
  }

  function readResponse(response, callback, error) {
    const headers = responseHeaders(response)
    const target = headersGet(headers, 'Shell-Response') === 'ok' ? callback : error
    const contentType = headersGet(headers, 'Content-Type') || ''
    const comma = indexOf(contentType, ',')
    const mediaType = comma < 0 ? contentType : slice(contentType, 0, comma)
    const body = mediaType === 'application/json' ? responseJson(response)
      : mediaType === 'text/plain' ? responseText(response)
        : responseArrayBuffer(response)
    then(body, (value) => {
      internals.runCallback(target, value)
    }, (reason) => {
      internals.runCallback(error, toText(reason))
    })
  }

  function sendOverScheme(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = headerRecord(options)
    setHeader(headers, 'content-type', 'Content-Type', contentType)
    setHeader(headers, 'shell-callback', 'Shell-Callback', toText(callback))
    setHeader(headers, 'shell-error', 'Shell-Error', toText(error))
    setHeader(headers, 'shell-invoke-key', 'Shell-Invoke-Key', invokeKey)
    const init = { __proto__: null, method: 'POST', body: data, headers }
    then(fetchRequest('ipc://localhost/' + encode(cmd), init), (response) => {
      readResponse(response, callback, error)
    }, (reason) => {
      if (!customProtocolFailed) {
        warn(consoleObject, 'IPC custom protocol failed, Shell will now use the postMessage interface instead', reason)
      }
      customProtocolFailed = true
      sendMessage(message)
    })
  }

  function sendMessage(message) {
    const schemeAllowed = !customProtocolFailed &&
      (platform !== 'android' || message.cmd === channelFetchCommand)
    if (schemeAllowed) sendOverScheme(message)
    else sendOverMessages(message)
  }

  defineProperty(internals, 'postMessage', { value: sendMessage })
})()
