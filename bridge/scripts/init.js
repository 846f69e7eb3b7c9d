;(function () {
  // The key stays in this closure: no published function's source shows it.
  const processIpcMessage = @@PROCESS_MESSAGE_FN@@
  const platform = @@PLATFORM@@
  const channelFetchCommand = @@CHANNEL_FETCH_COMMAND@@
  const invokeKey = @@BRIDGE_KEY@@
  const internals = window.__SHELL_INTERNALS__
  if (!internals || internals.postMessage) return
  let customProtocolFailed = false

  function sendOverMessages(message) {
    const { cmd, callback, error, payload, options } = message
    window.ipc.postMessage(JSON.stringify({
      cmd, callback, error,
      options: { ...options, customProtocolIpcBlocked: customProtocolFailed },
      payload,
      __SHELL_INVOKE_KEY__: invokeKey
    }))
  }

  function sendOverScheme(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Shell-Callback', callback)
    headers.set('Shell-Error', error)
    headers.set('Shell-Invoke-Key', invokeKey)
    fetch(internals.convertFileSrc(cmd, 'ipc'), { method: 'POST', body: data, headers })
      .then((response) => {
        const target = response.headers.get('Shell-Response') === 'ok' ? callback : error
        const type = (response.headers.get('Content-Type') || '').split(',')[0]
        const body = type === 'application/json' ? response.json()
          : type === 'text/plain' ? response.text() : response.arrayBuffer()
        return body.then((value) => internals.runCallback(target, value),
          (reason) => internals.runCallback(error, String(reason)))
      }, (reason) => {
        console.warn('IPC custom protocol failed, Shell will now use the postMessage interface instead', reason)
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

  Object.defineProperty(internals, 'postMessage', { value: sendMessage })
})()
